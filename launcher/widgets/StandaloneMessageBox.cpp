#include "StandaloneMessageBox.h"

#include "util/MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

void InstallStandaloneMessageBoxPresenter()
{
    MessageBoxes::SetPresenter([](const MessageBoxes::Message& message) {
        QMessageBox box(static_cast<QMessageBox::Icon>(message.icon), message.title, message.text);
        QPushButton* accept = box.addButton(
            message.acceptText.isEmpty() ? QStringLiteral("OK") : message.acceptText, QMessageBox::YesRole);
        if (!message.rejectText.isEmpty())
            box.addButton(message.rejectText, QMessageBox::NoRole);
        box.exec();
        return box.clickedButton() == accept;
    });
}
