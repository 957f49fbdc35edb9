#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QTimer;

// The launcher's one window and the controller of everything it does.
class MainDialog : public QDialog
{
    Q_OBJECT
public:
    MainDialog(bool steam, const QString& gameServer, bool localTemp, bool noUpdate,
               QWidget* parent = nullptr);
    ~MainDialog() override;

    static MainDialog* Instance;
    static bool bDeveloperMode;

    bool IsSteam() const { return m_bSteam; }
    QString GameServer() const { return m_sGameServer; }
    bool IsLocalTemp() const { return m_bLocalTemp; }
    bool IsNoUpdate() const { return m_bNoUpdate; }

public slots:
    void onStartupTimeout();

private:
    void CentreOnScreen();

    bool m_bSteam = false;
    QString m_sGameServer;
    bool m_bLocalTemp = false;
    bool m_bNoUpdate = false;

    QLabel* m_pMainLabel = nullptr;
    QTimer* m_pStartupTimer = nullptr;
};
