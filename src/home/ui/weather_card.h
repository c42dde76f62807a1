#pragma once
// The grid's weather card: place, reading, sky, feels-like and humidity of
// the app state's current weather. The content is laid out at the card's
// width and scaled down as a whole when the card is too short for it; a tap
// opens the weather dialog.

#include "widgets/glass_surface.h"

#include "home/home_texts.h"

class WeatherCardContent;

class WeatherCard : public TovraCard {
    Q_OBJECT
public:
    explicit WeatherCard(QWidget* parent = nullptr);
    const WeatherCardTexts& texts() const { return m_texts; }
    // The content's scale now (1 when it fits).
    double contentScale() const;
    void refresh();

private:
    WeatherCardTexts m_texts;
    WeatherCardContent* m_content;
};
