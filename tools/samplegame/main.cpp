// tessary-samplegame: writes version folders of a fake Tessary Online game.

#include "SampleGame.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char* argv[])
{
    // The application object must exist before the parser runs and before applicationDirPath is
    // used.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessary-samplegame"));
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes OUT/<version>/Tessary-Online.app/... for each "
                                                    "version given, the first as the first release and "
                                                    "each following one changed from the one before (edited, "
                                                    "rewritten, added, removed and renamed files). "
                                                    "The same seed always gives the same bytes."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder to write the versions into."),
                                 QStringLiteral("OUT"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Seed of the content (default 1)."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption large(QStringLiteral("large"),
                                   QStringLiteral("About 120 MB per version instead of about 8 MB."));
    const QString standinDefault = QDir(QCoreApplication::applicationDirPath())
                                       .absoluteFilePath(QStringLiteral("tessary-samplegame-standin"));
    const QCommandLineOption executable(
        QStringLiteral("executable"),
        QStringLiteral("Program copied as the game's executable (default: tessary-samplegame-standin beside "
                       "this tool when it is there, else a shell script); \"script\" for the script."),
        QStringLiteral("PROGRAM"));
    parser.addOptions({out, seed, large, executable});
    parser.addPositionalArgument(QStringLiteral("versions"),
                                 QStringLiteral("Versions A.B.C.D, oldest first."),
                                 QStringLiteral("VERSION..."));
    parser.process(app);

    const QStringList versions = parser.positionalArguments();
    bool seedOk = false;
    SampleGame::Options options;
    options.iSeed = parser.value(seed).toULongLong(&seedOk);
    options.size = parser.isSet(large) ? SampleGame::Size::Large : SampleGame::Size::Small;
    if (parser.isSet(executable)) {
        if (parser.value(executable) != QLatin1String("script"))
            options.sExecutableFrom = parser.value(executable);
    } else if (QFileInfo::exists(standinDefault)) {
        options.sExecutableFrom = standinDefault;
    }
    // Checked only after every option is read; showHelp prints the usage and ends the process with
    // code 2, so nothing below runs.
    if (!parser.isSet(out) || versions.isEmpty() || !seedOk) {
        err << "tessary-samplegame: --out OUT and at least one version are needed; --seed takes a number"
            << Qt::endl;
        parser.showHelp(2);
    }
    const QDir folder(parser.value(out));
    // A version's position is its step: the first is written as the first release and each next
    // one carries one more step of changes.
    for (int step = 0; step < versions.size(); ++step) {
        QString error;
        const QString target = folder.absoluteFilePath(versions.at(step));
        // Each version goes into a folder named after it under OUT. The first failure ends the run
        // with code 1 and leaves the earlier versions written.
        if (!SampleGame::Write(target, versions.at(step), step, options, error)) {
            err << "tessary-samplegame: " << error << Qt::endl;
            return 1;
        }
        // Prints each written folder on stdout, one per line.
        QTextStream(stdout) << target << Qt::endl;
    }
    return 0;
}
