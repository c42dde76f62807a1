#pragma once
// The card collection: every face of the catalogue by category, lit when
// owned and greyed with a lock when not, with the owned count, the waiting
// credits and a draw button; an owned face opens in a zoomable preview.

#include <QCoro/QCoroTask>
#include <QWidget>

#include "cards/card_catalog.h"
#include "widgets/pressable.h"

class CardFaceImage;
class QScrollArea;
class TovraGlassIconButton;
class TovraLabel;

QCoro::Task<> showCardCollection(const QWidget* context);

// One face of the grid.
class CardTile : public Pressable {
    Q_OBJECT
public:
    CardTile(const CardFace& face, bool owned, QWidget* parent = nullptr);
    const CardFace& face() const { return m_face; }
    bool owned() const { return m_owned; }
    void setOwned(bool owned);
    CardFaceImage* image() const { return m_image; }
    void open();

protected:
    void paintContent(QPainter& p) override;
    TovraShadows surfaceShadows() const override;
    double surfaceRadius() const override;

private:
    CardFace m_face;
    bool m_owned;
    CardFaceImage* m_image;
};

// The pill "抽卡 N" of the header.
class CardDrawPill : public Pressable {
    Q_OBJECT
public:
    explicit CardDrawPill(QWidget* parent = nullptr);
    void setCredits(int n);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override { return height() / 2.0; }

private:
    QString m_label;
};

// The scrolling content: header, category grids and footer.
class CardCollectionBody : public QWidget {
    Q_OBJECT
public:
    CardCollectionBody(bool wide, double windowWidth, QWidget* parent = nullptr);
    void rebuild();
    // Creates the tiles that lie within the rectangle (lazily, as they scroll in).
    void ensureTiles(const QRect& visible);
    QList<CardTile*> tiles() const;
    // The tile of a face in grid order across every category (built when missing).
    CardTile* tileAt(int section, int index);
    CardDrawPill* drawPill() const { return m_pill; }
    TovraGlassIconButton* backButton() const { return m_back; }
    QString countText() const;
    int columns() const { return m_columns; }
    int heightForWidth(int w) const override;
    bool hasHeightForWidth() const override { return true; }

signals:
    void backRequested();
    void drawRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    void ensureVisibleTiles();
    void placeHeader();
    struct Section {
        QString name;
        QList<CardFace> faces;
        double top = 0;   // the header row
        double gridTop = 0;
        int owned = 0;
    };
    double layoutFor(int width);
    QRectF tileRect(const Section& s, int i) const;

    bool m_wide;
    double m_windowWidth;
    int m_columns;
    double m_margin, m_rowGap, m_colGap;
    TovraGlassIconButton* m_back;
    TovraLabel* m_title;
    TovraLabel* m_count;
    CardDrawPill* m_pill;
    QList<Section> m_sections;
    QHash<QString, CardTile*> m_tiles;  // by section index and face index
    QSet<QString> m_owned;
    double m_headerBottom = 0;
    double m_footerTop = 0;
    double m_tileH = 0, m_tileW = 0;
};

class CardCollectionDialog : public QWidget {
    Q_OBJECT
public:
    explicit CardCollectionDialog(QWidget* parent = nullptr);
    bool loaded() const { return m_body != nullptr; }
    CardCollectionBody* body() const { return m_body; }
    QWidget* panel() const { return m_panel; }
    QScrollArea* scroll() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    QCoro::Task<> load();
    void build();
    void place();

    QWidget* m_panel;
    QWidget* m_content;
    QWidget* m_skeleton = nullptr;
    QScrollArea* m_scroll = nullptr;
    CardCollectionBody* m_body = nullptr;
    bool m_wide = false;
};

// The preview of an owned face: a zoomable picture, a close button and the caption.
class CardZoom : public QWidget {
    Q_OBJECT
public:
    explicit CardZoom(const CardFace& face, QWidget* parent = nullptr);
    CardFaceImage* image() const { return m_image; }
    QWidget* zoomView() const { return m_zoom; }
    QString caption() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    CardFace m_face;
    CardFaceImage* m_image;
    QWidget* m_zoom;
    TovraGlassIconButton* m_close;
};
