#pragma once
// The jar of joke signs beside the day's real sign: the sign of the day
// first, another one at every shake (280 ms, the card swaying and the new
// sign fading in). Nothing is stored or sent.

#include <QCoro/QCoroTask>
#include <QWidget>

#include "fortune/fun_signs.h"

class MotionValue;
class QVBoxLayout;
class SignTransformEffect;
class TovraButton;

class FunSignSheet : public QWidget {
    Q_OBJECT
public:
    explicit FunSignSheet(QWidget* parent = nullptr);
    const FunSign& current() const { return *m_current; }
    bool shaking() const;
    // "再摇一签": nothing while the card still shakes.
    void reroll();
    TovraButton* shakeButton() const { return m_shakeButton; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showSign();
    void syncShake();
    const FunSign* m_current;
    MotionValue* m_shake;
    MotionValue* m_fade;
    QWidget* m_card = nullptr;
    QVBoxLayout* m_cardBox = nullptr;
    SignTransformEffect* m_effect = nullptr;
    TovraButton* m_shakeButton = nullptr;
};

QCoro::Task<> showFunSignSheet(const QWidget* context);
