#pragma once
// Shown in place of a page whose construction failed; the rest of the app
// keeps working.

#include <QWidget>

class QLabel;

class FriendlyError : public QWidget {
    Q_OBJECT
public:
    explicit FriendlyError(const QString& details, QWidget* parent = nullptr);
    QString details() const { return m_details; }

private:
    QString m_details;
};
