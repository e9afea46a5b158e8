#pragma once
// The adviser's build of the stock search window TSearchForm: a code or a part of a name over the
// table of all stock names; "ｾｯﾄ" (or a double click on a result) hands the chosen code back.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace qv {

struct TReplyTables;
class TStringGrid;
} // namespace qv

namespace qv::adv {

class TSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TSearchForm(const TReplyTables& tables, QWidget* parent = nullptr);
    QLineEdit* SearchEdit = nullptr;
    QPushButton* SearchButton = nullptr;
    QPushButton* SetButton = nullptr;
    QPushButton* CloseButton = nullptr;
    TStringGrid* ResultGrid = nullptr;
    // The chosen code (4 characters).
    std::function<void(const QString&)> OnChosen;
    int Search();

private:
    const TReplyTables& tables_;
    void choose();
};

} // namespace qv::adv
