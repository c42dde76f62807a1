#pragma once
// The weather dialog (current conditions, the hourly strip, the daily
// forecast, locate-and-refresh and change-city) and the city picker it
// opens. Both are PaperDialogs on the root navigator; their rules live in
// WeatherDialogController and CityPickerController.

#include <QCoro/QCoroTask>
#include <QWidget>

class CityPickerController;
class WeatherDialogController;
class QVBoxLayout;
class TovraTextField;

class WeatherDialog : public QWidget {
    Q_OBJECT
public:
    explicit WeatherDialog(QWidget* parent = nullptr);
    WeatherDialogController* controller() const { return m_controller; }
    void rebuild();

private:
    WeatherDialogController* m_controller;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column;
};

class CityPickerDialog : public QWidget {
    Q_OBJECT
public:
    explicit CityPickerDialog(QWidget* parent = nullptr);
    CityPickerController* controller() const { return m_controller; }
    TovraTextField* searchField() const { return m_field; }
    void rebuild();

private:
    CityPickerController* m_controller;
    TovraTextField* m_field;
    QWidget* m_current;
    QWidget* m_locate;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_column;
};

// Completes when the dialog closes.
QCoro::Task<> showWeatherDialog(const QWidget* context);
QCoro::Task<> showCityPickerDialog(const QWidget* context);
// Makes the weather entry of search and shortcuts open the dialog.
void installWeatherDialog();
