#pragma once
// The versions syncs replaced ("找回被替换的内容"), newest first, each with
// "恢复"; an empty state when none is left.

#include <QCoro/QCoroTask>
#include <QWidget>

class QVBoxLayout;

class KeptVersionsSheet : public QWidget {
    Q_OBJECT
public:
    explicit KeptVersionsSheet(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override;

private:
    void rebuildList();
    QVBoxLayout* m_listLayout = nullptr;
};

QCoro::Task<> showKeptVersionsSheet(const QWidget* context);
