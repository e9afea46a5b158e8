#pragma once
// The settings dialog. Its key-assignment tab edits a working copy of the function-key table;
// "保存" makes it the program's table and writes the key file, "ｷｬﾝｾﾙ" and "×" drop it.

#include "platform/forms/BorderlessDialog.h"

class QPushButton;
class QTabWidget;

namespace qv {

class KeyAssignPage;

class TOptionForm : public BorderlessDialog {
    Q_OBJECT
public:
    // keyFilePath: where "QVKEYACT.DAT" lives (the data folder).
    explicit TOptionForm(const QString& keyFilePath, QWidget* parent = nullptr);
    ~TOptionForm() override;

    QTabWidget* Tabs = nullptr;
    KeyAssignPage* KeyPage = nullptr;
    QPushButton* SaveButton = nullptr;   // "保存"
    QPushButton* CancelButton = nullptr; // "ｷｬﾝｾﾙ"
    // False when "保存" could not write the key file (the table in memory is replaced all the same).
    bool KeyFileWritten() const { return keyFileWritten_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void saveClick();
    QString keyFile_;
    bool keyFileWritten_ = true;
};

} // namespace qv
