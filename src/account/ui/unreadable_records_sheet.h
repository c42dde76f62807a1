#pragma once
// The records no store can read ("无法读取的记录"): each with its text, which
// the user may mend, "恢复" to put it back into its store, and for a damaged
// one "舍弃"; an empty state when none is left.

#include <QCoro/QCoroTask>
#include <QWidget>

class QVBoxLayout;

class UnreadableRecordsSheet : public QWidget {
    Q_OBJECT
public:
    explicit UnreadableRecordsSheet(QWidget* parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override;

private:
    void rebuildList();
    QVBoxLayout* m_listLayout = nullptr;
};

QCoro::Task<> showUnreadableRecordsSheet(const QWidget* context);
