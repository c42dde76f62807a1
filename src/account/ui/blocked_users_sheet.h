#pragma once
// The blocked nicknames, sorted, each with "解除"; an empty state when none.

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

class BlockedUsersSheet : public QWidget {
    Q_OBJECT
public:
    explicit BlockedUsersSheet(QWidget* parent = nullptr);
    // The blocked set in ascending order (by character codes).
    static QStringList sortedNames();
    // "?" for an empty nickname.
    static QString badgeText(const QString& nickname);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override;
    QSize sizeHint() const override;

private:
    void rebuildList();
    QCoro::Task<> unblock(QString nickname);
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

QCoro::Task<> showBlockedUsersSheet(const QWidget* context);
