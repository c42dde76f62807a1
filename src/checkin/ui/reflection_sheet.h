#pragma once
// The evening reflection sheet ("给今天收个尾"): the day's sign card, three
// mood chips, one line of at most 120 code points, the privacy and conflict
// lines, "收好今天" and "今天先不写". Its rules are ReflectionForm's.

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class ReflectionForm;
class TovraButton;
class TovraChoiceChip;
class TovraField;
class TovraLabel;
class TovraTextButton;

class ReflectionSheet : public QWidget {
    Q_OBJECT
public:
    explicit ReflectionSheet(std::optional<QString> date = std::nullopt, QWidget* parent = nullptr);
    ReflectionForm* form() const { return m_form; }
    TovraField* field() const { return m_field; }
    TovraButton* saveButton() const { return m_save; }
    QSize sizeHint() const override;

private:
    void sync();
    QCoro::Task<> save();

    ReflectionForm* m_form;
    QWidget* m_body = nullptr;
    QWidget* m_bottom = nullptr;
    QList<TovraChoiceChip*> m_chips;
    TovraField* m_field = nullptr;
    TovraLabel* m_counter = nullptr;
    TovraLabel* m_savedLine = nullptr;
    TovraLabel* m_error = nullptr;
    TovraLabel* m_conflict = nullptr;
    TovraButton* m_save = nullptr;
    TovraTextButton* m_later = nullptr;
};

// true after a save, false for "今天先不写", none when closed otherwise.
QCoro::Task<std::optional<bool>> showReflectionSheet(const QWidget* context, std::optional<QString> date = std::nullopt);
