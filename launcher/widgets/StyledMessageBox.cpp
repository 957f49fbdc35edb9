/*
 * Builds the launcher's dark, frameless message box and a matching password prompt. Information,
 * Question and Critical log their text, wrap it in a MessageBoxes::Message and pass it to
 * MessageBoxes::Show; after Install, Show reaches Run. Run creates the box with Create, runs it
 * modally, reads the role of the clicked button and deletes the box. Both modal paths hold the
 * dialog in a QPointer, because the nested event loop may destroy it along with its parent.
 */
#include "StyledMessageBox.h"

#include "LauncherFonts.h"
#include "log/QsLog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Labels are white at alpha 102 of 255, so body text appears dimmed on the dark background.
const QString kBoxStyle =
    QStringLiteral("QDialog { background-color: rgb(19, 19, 19); border: 2px solid rgb(65, 65, "
                   "65);} QLabel{ color: rgba(255, 255, 255, 102);  }");

// The accepting button of a two-button box: the action button's red and amber.
const QString kRedButtonStyle = QStringLiteral(
    "QPushButton { color: rgba(251, 216, 159, 255); background-color: rgba(174, 14, 14, 255);"
    " border: 1px solid rgba(138, 11, 11, 255); padding: 7px 24px; min-width: 72px; }"
    "QPushButton:hover { color: rgb(255, 255, 255); background-color: rgba(221, 15, 15, 255);"
    " border: 1px solid rgba(138, 11, 11, 255); }"
    "QPushButton:pressed { color: rgba(251, 216, 159, 255); background-color: rgba(138, 11, 11, 255);"
    " border: 1px solid rgba(138, 11, 11, 255); }");

// The rejecting button, and the only button of a one-button box.
const QString kGreyButtonStyle = QStringLiteral(
    "QPushButton { color: rgba(255, 255, 255, 178); background-color: rgba(45, 45, 45, 255);"
    " border: 1px solid rgba(103, 103, 103, 255); padding: 7px 24px; min-width: 72px; }"
    "QPushButton:hover { color: rgb(255, 255, 255); background-color: rgba(75, 75, 75, 255);"
    " border: 1px solid rgba(103, 103, 103, 255); }"
    "QPushButton:pressed { color: rgba(255, 255, 255, 128); background-color: rgba(30, 30, 30, 255);"
    " border: 1px solid rgba(103, 103, 103, 255); }");

// The box owns the new button; it is given the role, style, font and a pointing-hand cursor.
QPushButton* addStyledButton(QMessageBox* box, const QString& text, QMessageBox::ButtonRole role,
                             const QString& style, const QFont& font)
{
    QPushButton* button = box->addButton(text, role);
    button->setStyleSheet(style);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The launcher's own icons: Qt's stock ones are drawn for light boxes. A
// warning shows the critical sign. Empty for a box without an icon.
QString iconName(MessageBoxes::Icon icon)
{
    // NoIcon falls through to the empty string, which makes Create skip setIconPixmap.
    switch (icon) {
    case MessageBoxes::Information:
        return QStringLiteral("icon_box_information");
    case MessageBoxes::Question:
        return QStringLiteral("icon_box_question");
    case MessageBoxes::Warning:
    case MessageBoxes::Critical:
        return QStringLiteral("icon_box_critical");
    case MessageBoxes::NoIcon:
        break;
    }
    return QString();
}

// A label shows a pixmap as it is, so on a dense screen it must be handed
// the twice-sized rendering, marked as such, or the icon comes out blurred.
QPixmap iconPixmap(const QString& name, qreal devicePixelRatio)
{
    const bool dense = devicePixelRatio > 1.0;
    QPixmap pixmap(QStringLiteral(":/%1%2.png").arg(name, dense ? QStringLiteral("@2x") : QString()));
    if (dense)
        pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

MessageBoxes::Message makeMessage(QWidget* parent, const QString& title, const QString& text,
                                  const QString& acceptText, const QString& rejectText,
                                  MessageBoxes::Icon icon)
{
    MessageBoxes::Message result;
    result.title = title;
    result.text = text;
    result.acceptText = acceptText;
    result.rejectText = rejectText;
    result.icon = icon;
    result.parent = parent;
    return result;
}

} // namespace

QMessageBox* StyledMessageBox::Create(QWidget* parent, const MessageBoxes::Message& message)
{
    // Registered() registers the bundled fonts on first use, so a box shown before any window
    // still gets the launcher font.
    const QFont font = LauncherFonts::Registered().normalText;

    auto* box = new QMessageBox(parent);
    box->setFont(font);
    box->setWindowTitle(message.title);
    // Error texts may quote what a server sent; never let that turn into markup.
    box->setTextFormat(Qt::PlainText);
    // Example: title "Error" and text "Disk full" show as "ERROR", a blank line, then "Disk full".
    box->setText(message.title.toUpper() + QStringLiteral("\n\n") + message.text);
    box->setStyleSheet(kBoxStyle);
    // There is no window-manager frame, so the 2 px border from kBoxStyle draws the edge.
    box->setWindowFlags(Qt::Dialog | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                        Qt::WindowStaysOnTopHint);
    const QString icon = iconName(message.icon);
    if (!icon.isEmpty())
        box->setIconPixmap(iconPixmap(icon, parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio()));
    // Room between the border and the contents; the stock margins crowd the text.
    if (box->layout())
        box->layout()->setContentsMargins(22, 20, 22, 18);

    // An empty accept text becomes "Ok". An empty reject text gives a single grey button.
    const QString acceptText = message.acceptText.isEmpty() ? QStringLiteral("Ok") : message.acceptText;
    const bool twoButtons = !message.rejectText.isEmpty();
    QPushButton* accept = addStyledButton(box, acceptText, QMessageBox::YesRole,
                                          twoButtons ? kRedButtonStyle : kGreyButtonStyle, font);
    if (twoButtons)
        addStyledButton(box, message.rejectText, QMessageBox::NoRole, kGreyButtonStyle, font);
    box->setDefaultButton(accept);
    return box;
}

bool StyledMessageBox::Run(const MessageBoxes::Message& message)
{
    // The box lives in a nested event loop; the parent window may be deleted
    // meanwhile and take the box with it.
    QPointer<QMessageBox> box = Create(qobject_cast<QWidget*>(message.parent), message);
    box->exec();
    // A destroyed box gives no answer to read, which counts as declined.
    if (!box)
        return false;
    QAbstractButton* clicked = box->clickedButton();
    // A null clicked button, or any role but YesRole, gives false.
    const bool accepted = clicked && box->buttonRole(clicked) == QMessageBox::YesRole;
    // Create leaves ownership with the caller, so the box is freed here once the answer is read.
    delete box.data();
    return accepted;
}

bool StyledMessageBox::AskPassword(QWidget* parent, const QString& title, const QString& label,
                                   QString& password)
{
    const QFont font = LauncherFonts::Registered().normalText;
    // Uses the same frame and box style as Create, plus a line-edit style. The layout, label,
    // field and buttons are all parented to the dialog, so deleting it frees them.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setFont(font);
    dialog->setStyleSheet(
        kBoxStyle + QStringLiteral("QLineEdit { color: rgb(255, 255, 255); background-color: rgb(35, 35, 35);"
                                   " border: 1px solid rgb(103, 103, 103); padding: 6px; }"
                                   "QLineEdit:focus { border: 1px solid rgba(251, 216, 159, 200); }"));
    dialog->setWindowFlags(Qt::Dialog | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint |
                           Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);
    auto* text = new QLabel(title.toUpper() + QStringLiteral("\n\n") + label, dialog);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto* field = new QLineEdit(dialog);
    // What is typed is never shown.
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(320);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* accept = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* reject = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Auto-default is switched off so that focusing Cancel does not make it the default. With
    // accept set as the default, Enter in the field confirms.
    for (QPushButton* button : {accept, reject}) {
        button->setFont(font);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
    }
    accept->setStyleSheet(kRedButtonStyle);
    reject->setStyleSheet(kGreyButtonStyle);
    accept->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    // The parent window may be deleted during the nested event loop.
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // A destroyed dialog took the field with it, so the field must not be read.
    if (!dialog)
        return false;
    // The text must be copied before the next line deletes the dialog, since the field is its
    // child.
    password = field->text();
    delete dialog.data();
    return accepted;
}

void StyledMessageBox::Install()
{
    // After this, MessageBoxes::Show requests are shown by Run.
    MessageBoxes::SetPresenter(&StyledMessageBox::Run);
}

void StyledMessageBox::Information(QWidget* parent, const QString& title, const QString& text)
{
    // Logged at debug level; Critical logs at error level.
    QLOG_DEBUG() << QString(title + QStringLiteral(": ") + text);
    MessageBoxes::Show(
        makeMessage(parent, title, text, QStringLiteral("Ok"), QString(), MessageBoxes::Information));
}

bool StyledMessageBox::Question(QWidget* parent, const QString& title, const QString& text)
{
    QLOG_DEBUG() << QString(QStringLiteral("Question: ") + title + QStringLiteral(": ") + text);
    // The accepting button reads "Yes" and the rejecting one "No"; Show's answer is returned
    // unchanged.
    return MessageBoxes::Show(makeMessage(parent, title, text, QStringLiteral("Yes"), QStringLiteral("No"),
                                          MessageBoxes::Question));
}

void StyledMessageBox::Critical(QWidget* parent, const QString& title, const QString& text)
{
    QLOG_ERROR() << QString(title + QStringLiteral(": ") + text);
    MessageBoxes::Show(
        makeMessage(parent, title, text, QStringLiteral("Ok"), QString(), MessageBoxes::Critical));
}
