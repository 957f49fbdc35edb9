#pragma once

#include <QComboBox>

class QTableWidget;

// A combo box driven from outside: it ignores the keyboard, and an external
// navigation source moves through its open popup with OnUp(), OnDown() and
// OnAccept(). It can be linked to a table cell that OnHover() makes current,
// so hovering an option highlights its row in the settings table.
class TessaryComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TessaryComboBox(QWidget* parent = nullptr);

    void showPopup() override;
    void hidePopup() override;

    void SetTable(QTableWidget* table, int row, int column);
    bool IsPopupShown() const { return m_bPopupShown; }

public slots:
    void OnUp();
    void OnDown();
    void OnAccept();
    void OnHover();

protected:
    bool event(QEvent* event) override;

private:
    void MoveCurrentRow(int step);

    bool m_bPopupShown = false;
    QTableWidget* m_pTable = nullptr;
    int m_iRow = -1;
    int m_iColumn = 0;
};
