// tessary-publish: publishes game and launcher versions into an update-site
// folder that any static web server can serve.

#include "SitePublisher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

// Printed to stderr both for --help and after every usage problem.
const char* const Usage =
    "Usage:\n"
    "  tessary-publish game --site SITE --version A.B.C.D --from GAMEFOLDER [--deltas-from N]\n"
    "  tessary-publish launcher --site SITE --version A.B.C.D --installer FILE\n"
    "\n"
    "game      zips every file of GAMEFOLDER (which holds Tessary-Online.app) into\n"
    "          SITE/perfileupdate/macosx_<version>/ with its table of contents, makes a\n"
    "          patch folder with xdelta3 deltas from each earlier version (the newest N\n"
    "          only with --deltas-from N), the full and the patch archives, and then\n"
    "          rewrites SITE/manifest.xml.\n"
    "launcher  copies the launcher installer into SITE and announces it in manifest.xml.\n"
    "\n"
    "The version must be newer than every version published before, and the game's\n"
    "version file must name exactly that version. Nothing in SITE changes when a\n"
    "publish is refused. Serve SITE as the \"/autoupdate/\" folder of the update site\n"
    "(scripts/update-site does that on this machine).\n"
    "\n"
    "Options:\n"
    "  --xdelta3 PATH   the delta tool (default: the xdelta3 the build found)\n"
    "  --quiet          no progress lines\n";

// Mebibytes with one decimal, e.g. 1572864 bytes gives "1.5".
QString Megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessary-publish"));
    QTextStream err(stderr);

    QCommandLineParser parser;
    // Lets a single dash spell a long option, so -site works like --site.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption site(QStringLiteral("site"), QString(), QStringLiteral("SITE"));
    const QCommandLineOption version(QStringLiteral("version"), QString(), QStringLiteral("A.B.C.D"));
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("GAMEFOLDER"));
    const QCommandLineOption deltasFrom(QStringLiteral("deltas-from"), QString(), QStringLiteral("N"));
    const QCommandLineOption installer(QStringLiteral("installer"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption xdelta3(QStringLiteral("xdelta3"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption quiet(QStringLiteral("quiet"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({site, version, from, deltasFrom, installer, xdelta3, quiet, help});
    parser.addPositionalArgument(QStringLiteral("command"), QString());

    // Exit code 0 when only help was asked for, 2 when there was a usage problem.
    auto usage = [&](const QString& problem) {
        if (!problem.isEmpty())
            err << "tessary-publish: " << problem << Qt::endl << Qt::endl;
        err << Usage;
        return problem.isEmpty() ? 0 : 2;
    };
    // Fails on unknown options or an option missing its value.
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    if (parser.isSet(help))
        return usage(QString());
    const QStringList positional = parser.positionalArguments();
    // Exactly one command word is accepted; options carry everything else.
    if (positional.size() != 1)
        return usage(QStringLiteral("say what to publish: game or launcher"));
    const QString command = positional.first();
    if (command != QLatin1String("game") && command != QLatin1String("launcher"))
        return usage(QStringLiteral("unknown command \"%1\"").arg(command));
    // Both commands need these two, so they are checked before the command's own options.
    if (!parser.isSet(site) || !parser.isSet(version))
        return usage(QStringLiteral("--site and --version are needed"));

    SitePublisher publisher;
    if (parser.isSet(xdelta3))
        publisher.SetDeltaTool(parser.value(xdelta3));
    if (!parser.isSet(quiet)) {
        // err is captured by reference and outlives the publisher, because both live until main
        // returns.
        publisher.SetProgressFunction([&err](const SitePublisher::Progress& progress) {
            err << "  " << progress.sStage << ": " << progress.iFilesDone << " of " << progress.iFilesTotal;
            // Byte counts are shown only when the stage reports a total.
            if (progress.iBytesTotal > 0)
                err << ", " << Megabytes(progress.iBytesDone) << " of " << Megabytes(progress.iBytesTotal)
                    << " MB";
            err << Qt::endl;
        });
    }

    QString error;
    bool ok = false;
    if (command == QLatin1String("game")) {
        // Options that belong to the other command are refused rather than ignored.
        if (!parser.isSet(from) || parser.isSet(installer))
            return usage(QStringLiteral("game takes --from GAMEFOLDER"));
        // -1 is the default and means deltas from every earlier version.
        int deltas = -1;
        if (parser.isSet(deltasFrom)) {
            bool number = false;
            // toInt fails on text such as "3x", which gives a usage error rather than a silent 0.
            deltas = parser.value(deltasFrom).toInt(&number);
            if (!number || deltas < 0)
                return usage(QStringLiteral("--deltas-from takes a number of versions (0 or more)"));
        }
        ok = publisher.PublishGame(parser.value(site), parser.value(version), parser.value(from), deltas,
                                   error);
    } else {
        // The launcher takes neither the game folder nor a delta count.
        if (!parser.isSet(installer) || parser.isSet(from) || parser.isSet(deltasFrom))
            return usage(QStringLiteral("launcher takes --installer FILE"));
        ok = publisher.PublishLauncher(parser.value(site), parser.value(version), parser.value(installer),
                                       error);
    }
    // Exit code 1 marks a refused or failed publish, unlike the 2 used for usage problems.
    if (!ok) {
        err << "tessary-publish: " << error << Qt::endl;
        return 1;
    }
    // Only the final result goes to stdout; progress and errors go to stderr.
    QTextStream(stdout) << "published " << command << ' ' << parser.value(version) << ": "
                        << publisher.SummaryText() << Qt::endl;
    return 0;
}
