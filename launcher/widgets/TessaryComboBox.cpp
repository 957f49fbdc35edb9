/*
 * Tracks whether the popup is open, swallows key presses, and lets slots move the popup's
 * highlighted row and commit it. MoveCurrentRow only moves the view's current index; the combo's
 * selection changes only in OnAccept, and only while the popup is shown. OnHover does nothing
 * until SetTable has given a row of zero or more.
 */
#include "TessaryComboBox.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QTableWidget>

TessaryComboBox::TessaryComboBox(QWidget* parent)
    : QComboBox(parent)
{}

void TessaryComboBox::showPopup()
{
    m_bPopupShown = true;
    QComboBox::showPopup();
}

void TessaryComboBox::hidePopup()
{
    m_bPopupShown = false;
    QComboBox::hidePopup();
}

bool TessaryComboBox::event(QEvent* event)
{
    // Keyboard navigation comes only through the slots.
    if (event->type() == QEvent::KeyPress)
        return true;
    return QComboBox::event(event);
}

void TessaryComboBox::MoveCurrentRow(int step)
{
    QAbstractItemView* list = view();
    const int rows = model()->rowCount(rootModelIndex());
    if (!list || rows == 0)
        return;
    // With no highlighted row yet, the step starts from the combo's selected item.
    const int current = list->currentIndex().isValid() ? list->currentIndex().row() : currentIndex();
    // Clamped to the list: with 5 rows, OnDown from row 4 stays at 4 and OnUp from row 0 stays at
    // 0.
    const int target = qBound(0, current + step, rows - 1);
    // An invalid highlight is still set even at the same row, so the first step always marks a
    // row.
    if (target == current && list->currentIndex().isValid())
        return;
    list->setCurrentIndex(model()->index(target, modelColumn(), rootModelIndex()));
}

void TessaryComboBox::OnUp()
{
    MoveCurrentRow(-1);
}

void TessaryComboBox::OnDown()
{
    MoveCurrentRow(1);
}

void TessaryComboBox::OnAccept()
{
    if (!m_bPopupShown)
        return;
    const QModelIndex chosen = view()->currentIndex();
    hidePopup();
    if (chosen.isValid())
        setCurrentIndex(chosen.row());
}

void TessaryComboBox::SetTable(QTableWidget* table, int row, int column)
{
    m_pTable = table;
    m_iRow = row;
    m_iColumn = column;
}

void TessaryComboBox::OnHover()
{
    if (m_pTable && m_iRow >= 0)
        m_pTable->setCurrentCell(m_iRow, m_iColumn);
}
