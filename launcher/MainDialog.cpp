#include "MainDialog.h"

#include "log/QsLog.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

MainDialog* MainDialog::Instance = nullptr;
bool MainDialog::bDeveloperMode = false;

MainDialog::MainDialog(bool steam, const QString& gameServer, bool localTemp, bool noUpdate, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_bSteam(steam)
    , m_sGameServer(gameServer)
    , m_bLocalTemp(localTemp)
    , m_bNoUpdate(noUpdate)
{
    QLOG_INFO() << "Begin of MainDialog Constructor";
    Instance = this;

    setStyleSheet(QStringLiteral("QDialog { background-color: rgb(19, 19, 19); } QLabel { color: white; }"));
    m_pMainLabel = new QLabel(QStringLiteral("Tessary Online Launcher"), this);
    m_pMainLabel->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pMainLabel);
    resize(1024, 640);

    // The window stays hidden until the start-up timer shows it.
    m_pStartupTimer = new QTimer(this);
    connect(m_pStartupTimer, &QTimer::timeout, this, &MainDialog::onStartupTimeout);
    m_pStartupTimer->start(3000);
}

MainDialog::~MainDialog()
{
    if (Instance == this)
        Instance = nullptr;
}

void MainDialog::onStartupTimeout()
{
    CentreOnScreen();
    show();
}

void MainDialog::CentreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
}
