#pragma once

#include "util/MessageBoxes.h"

#include <QString>

class QMessageBox;
class QWidget;

// The launcher's dark, frameless modal message box, and the presenter that
// shows every MessageBoxes::Show() request as one.
namespace StyledMessageBox {

// Builds the box for `message` without showing it; the caller owns it. The
// accepting button has QMessageBox::YesRole, the rejecting one NoRole.
QMessageBox* Create(QWidget* parent, const MessageBoxes::Message& message);

// Runs the box modally (a nested event loop) and deletes it; true when the
// accepting button was clicked. A box closed any other way counts as declined.
bool Run(const MessageBoxes::Message& message);

// A box of the same look with a field whose input is hidden; true, with
// `password` set, when the player confirmed.
bool AskPassword(QWidget* parent, const QString& title, const QString& label, QString& password);

// Makes Run() the presenter behind MessageBoxes::Show().
void Install();

// The window's three kinds of box. Each logs what it shows and goes through
// MessageBoxes::Show(), so tests intercept them like every other box.
void Information(QWidget* parent, const QString& title, const QString& text);
// True when the player answered "Yes".
bool Question(QWidget* parent, const QString& title, const QString& text);
void Critical(QWidget* parent, const QString& title, const QString& text);

} // namespace StyledMessageBox
