#pragma once
// The column chooser of a result table: one check box per column (the fixed ones and one per
// condition row); OK hands back which columns are to show. The screening window and the viewer
// open it; the caller gives the items and the flags and applies the widths.

#include "platform/forms/BorderlessDialog.h"

#include <QStringList>

#include <vector>

class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace qv::scr {

class TColItmSelF : public BorderlessDialog {
    Q_OBJECT
public:
    // items: the texts of column ids 1..n (see ColumnChooserItems); shown: each id's flag.
    TColItmSelF(const QStringList& items, const std::vector<bool>& shown, QWidget* parent = nullptr);

    // The flags after OK (unchanged after cancel).
    const std::vector<bool>& Shown() const { return shown_; }

    QListWidget* ItemListBox = nullptr;
    QPushButton* OrgSdButton1 = nullptr; // ｷｬﾝｾﾙ
    QPushButton* OrgSdButton2 = nullptr; // OK
    QPushButton* OrgSdButton3 = nullptr; // 反転

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void itemChanged(QListWidgetItem* item);
    void invert();
    void fitColumns();

    std::vector<bool> shown_;
    std::vector<bool> pending_;
    bool updating_ = false;
};

} // namespace qv::scr
