/*
 * Renders the turning card in software: faces surrounded by a transparent margin are projected
 * into a device-pixel image and lit by two slanted bands. resetFaces must come before facesArea,
 * which opens a window onto that sheet inside the margin; turned expects a source with the same
 * margin. It maps output pixels back to the source and blends four neighbours there. If source
 * columns stay upright, column work is done once and rows are shared between threads; otherwise
 * each pixel is projected on its own.
 */
#include "fortune/sign_turn_picture.h"

#include <algorithm>
#include <QSemaphore>
#include <QThreadPool>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The bands lean by this much (radians, against the clock) and reach from
// 0.45 of the card's height above it to as far below.
constexpr double kSignTurnBandTilt = 0.3;

// Premultiplied a + (b - a) * t / 256, two channels at a time.
inline quint32 signTurnLerp(quint32 a, quint32 b, quint32 t) {
    const quint32 it = 256 - t;
    // Two 8-bit channels sit 16 bits apart, and with t in 0..256 a weighted sum is at most 255 *
    // 256, which cannot carry into its neighbour. Values 100 and 200 at t = 64 give (19200 +
    // 12800) / 256 = 125.
    const quint32 rb = (((a & 0xff00ff) * it + (b & 0xff00ff) * t) >> 8) & 0xff00ff;
    const quint32 ag = (((a >> 8) & 0xff00ff) * it + ((b >> 8) & 0xff00ff) * t) & 0xff00ff00;
    return rb | ag;
}

// The four taps at `at` weighed down, then across, in 256ths.
#if defined(__SSE2__)
inline quint32 signTurnSample(const quint32* at, int stride, quint32 tx, quint32 ty) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + stride)), zero);
    const __m128i down = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, _mm_set1_epi16(short(256 - ty))),
                                                      _mm_mullo_epi16(bottom, _mm_set1_epi16(short(ty)))),
                                        8);
    const short l = short(256 - tx), r = short(tx);
    __m128i across = _mm_mullo_epi16(down, _mm_setr_epi16(l, l, l, l, r, r, r, r));
    across = _mm_srli_epi16(_mm_add_epi16(across, _mm_srli_si128(across, 8)), 8);
    return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(across, zero)));
}
#else
// Same weights, order and truncation as the SSE2 branch, so both give equal pixels. Both read one
// pixel right and one row down, hence the callers' limits of W - 2 and H - 2.
inline quint32 signTurnSample(const quint32* at, int stride, quint32 tx, quint32 ty) {
    return signTurnLerp(signTurnLerp(at[0], at[stride], ty), signTurnLerp(at[1], at[stride + 1], ty), tx);
}
#endif

// One band as linear functions of the source position (u, v) in pixels:
// t across it (0 and 1 at its clear edges, the peak at 0.5) and l along it
// (inside within -1..1), with its strongest alpha.
struct SignTurnBand {
    double t0 = 0, tu = 0, tv = 0;
    double l0 = 0, lu = 0, lv = 0;
    float peak = 0;
};

SignTurnBand signTurnBand(const SignShineBand& b, double strength, double lightAlpha, double w, double h, double dpr) {
    const double m = SignTurnPicture::kMargin / dpr;
    const double bw = b.width * w;
    const double cx = b.left * w + bw / 2, cy = 0.5 * h;
    const double c = std::cos(kSignTurnBandTilt), s = std::sin(kSignTurnBandTilt);
    // Logical x = u / dpr - m; across = c (x - cx) - s (y - cy); along = s (x - cx) + c (y - cy).
    SignTurnBand out;
    out.tu = c / (dpr * bw);
    out.tv = -s / (dpr * bw);
    // Moves the origin from the card's corner to the sheet's, margin included, and puts 0.5 on the
    // band's centre line. bw is a divisor, so b.width and w must not be zero.
    out.t0 = 0.5 + (-c * (m + cx) + s * (m + cy)) / bw;
    const double len = 0.95 * h;
    out.lu = s / (dpr * len);
    out.lv = c / (dpr * len);
    out.l0 = (-s * (m + cx) - c * (m + cy)) / len;
    out.peak = float(std::clamp(strength * lightAlpha * b.peakAlpha, 0.0, 1.0));
    return out;
}

inline float signTurnTent(float t, float l, float peak) {
    // Negated as a whole so that a NaN also gives no light. Inside, t = 0.25 yields half the peak.
    if (!(t > 0 && t < 1 && l >= -1 && l <= 1)) return 0;
    return peak * (1 - std::abs(2 * t - 1));
}

// The light over a sampled pixel, only where the faces are (their alpha).
inline quint32 signTurnLit(quint32 d, float a, quint32 rgb) {
    const quint32 alpha = d >> 24;
    if (alpha == 0 || a <= 0) return d;
    quint32 lit;
    if (alpha == 255) {
        lit = 0xff000000u | rgb;
    } else {
        // The light is premultiplied by the pixel's own alpha, so blending towards it leaves that
        // alpha as it was and soft edges stay soft.
        const quint32 r = ((rgb >> 16) & 0xff) * alpha / 255, g = ((rgb >> 8) & 0xff) * alpha / 255, b = (rgb & 0xff) * alpha / 255;
        lit = (alpha << 24) | (r << 16) | (g << 8) | b;
    }
    return signTurnLerp(d, lit, quint32(std::min(a, 1.0f) * 256 + 0.5f));
}

// Rows [0, count) worked in bands, the caller taking bands alongside one
// helper from the global pool; a band the helper has not reached yet the
// caller takes itself, so a late helper never holds the frame up. Only
// the shared counter outlives the call.
void signTurnShare(int count, const std::function<void(int, int)>& rows) {
    constexpr int kBands = 8;
    if (count < 4 * kBands) {
        rows(0, count);
        return;
    }
    struct Shared {
        std::atomic<int> next{0};
        QSemaphore done;
    };
    auto shared = std::make_shared<Shared>();
    // rows is captured by reference. The helper touches it only after drawing a number below
    // kBands, and the caller cannot return until that band is released; a helper starting later
    // draws 8 or more and leaves. If no pool thread is free, tryStart queues nothing and the
    // caller does all bands.
    QThreadPool::globalInstance()->tryStart([shared, count, &rows] {
        for (int b; (b = shared->next.fetch_add(1)) < kBands;) {
            // Integer bounds meet without gap or overlap: 100 rows give 0-12, 12-25, 25-37 and so
            // on.
            rows(count * b / kBands, count * (b + 1) / kBands);
            shared->done.release();
        }
    });
    int mine = 0;
    for (int b; (b = shared->next.fetch_add(1)) < kBands; ++mine) rows(count * b / kBands, count * (b + 1) / kBands);
    shared->done.acquire(kBands - mine);
}

}  // namespace

void SignTurnPicture::resetFaces(const QSize& size, qreal dpr) {
    m_faces = QImage(size + QSize(2 * kMargin, 2 * kMargin), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared; the clear margin then gives the
    // sampler transparent neighbours to fade the card's edge into.
    m_faces.fill(Qt::transparent);
    m_faces.setDevicePixelRatio(dpr);
}

QImage SignTurnPicture::facesArea() {
    const QSize size = facesSize();
    // Skips the margin at four bytes per pixel and keeps the sheet's line length, so painting
    // lands in m_faces without a copy. The view owns nothing and must not be used after m_faces is
    // reset.
    QImage area(m_faces.bits() + kMargin * m_faces.bytesPerLine() + kMargin * 4, size.width(), size.height(),
                m_faces.bytesPerLine(), m_faces.format());
    area.setDevicePixelRatio(m_faces.devicePixelRatio());
    return area;
}

const QImage& SignTurnPicture::turned(const QImage& source, qreal dpr, const QTransform& toDevice, const QRect& bounds,
                                      const std::optional<SignShine>& shine, const QColor& light, QPoint* at) {
    const int W = source.width(), H = source.height();
    // Source pixels to device pixels, and back.
    const QTransform map = QTransform::fromTranslate(-kMargin, -kMargin) * QTransform::fromScale(1 / dpr, 1 / dpr) * toDevice;
    QRect box = map.mapRect(QRectF(0, 0, W, H)).toAlignedRect();
    if (bounds.isValid()) box &= bounds;
    *at = box.topLeft();
    const int ow = std::max(0, box.width()), oh = std::max(0, box.height());
    m_out.resize(size_t(ow) * oh);
    // Wraps m_out without copying, so the next call may overwrite or move the pixels of the image
    // returned here.
    m_turned = QImage(reinterpret_cast<uchar*>(m_out.data()), ow, oh, ow * 4, QImage::Format_ARGB32_Premultiplied);
    if (ow == 0 || oh == 0 || W < 2 || H < 2 || !map.isInvertible()) return m_turned;
    const QTransform inv = map.inverted();

    const double w = (W - 2 * kMargin) / dpr, h = (H - 2 * kMargin) / dpr;
    const bool lit = shine.has_value();
    SignTurnBand bands[2];
    if (lit) {
        bands[0] = signTurnBand(shine->wide, shine->strength, light.alphaF(), w, h, dpr);
        bands[1] = signTurnBand(shine->narrow, shine->strength, light.alphaF(), w, h, dpr);
    }
    const quint32 rgb = light.rgb() & 0xffffffu;
    const float tv0 = float(bands[0].tv), lv0 = float(bands[0].lv), tv1 = float(bands[1].tv), lv1 = float(bands[1].lv);

    const quint32* src = reinterpret_cast<const quint32*>(source.constBits());
    const int stride = int(source.bytesPerLine() / 4);

    // A source column stays one device column unless the device turns or
    // shears the card; then every pixel is worked out on its own.
    if (std::abs(inv.m21()) < 1e-9 && std::abs(inv.m23()) < 1e-12) {
        m_x0.resize(ow);
        m_tx.resize(ow);
        m_a.resize(ow);
        m_b.resize(ow);
        for (auto& v : m_band) v.resize(ow);
        int first = ow, last = -1;
        for (int x = 0; x < ow; ++x) {
            const double X = box.left() + x + 0.5;
            const double iw = 1 / (inv.m13() * X + inv.m33());
            // Device positions are taken at pixel centres, and the final - 0.5 returns to tap
            // indexes: unscaled and unshifted, X = 10.5 gives fx = 10 and weight 0.
            const double fx = (inv.m11() * X + inv.m31()) * iw - 0.5;
            const double x0 = std::floor(fx);
            const bool inside = x0 >= 0 && x0 <= W - 2;
            m_x0[x] = inside ? int(x0) : -1;
            m_tx[x] = quint32((fx - x0) * 256);
            // fy = (m12 X + m22 (Y + 0.5) + m32) / w - 0.5, for device row Y.
            const double a = (inv.m12() * X + inv.m22() * 0.5 + inv.m32()) * iw - 0.5;
            m_a[x] = float(a);
            m_b[x] = float(inv.m22() * iw);
            const double u = fx + 0.5;
            for (int i = 0; i < 2; ++i) {
                // Here v is fy + 0.5; the constant half goes in now, and the rows add tv * fy.
                m_band[2 * i][x] = float(bands[i].t0 + bands[i].tu * u + bands[i].tv * 0.5);
                m_band[2 * i + 1][x] = float(bands[i].l0 + bands[i].lu * u + bands[i].lv * 0.5);
            }
            if (inside) {
                first = std::min(first, x);
                last = x;
            }
        }
        // Each call writes its own rows and reads column tables filled beforehand, so two threads
        // can run it together without a lock.
        auto rows = [&](int from, int to) {
            for (int y = from; y < to; ++y) {
                quint32* d = m_out.data() + size_t(y) * ow;
                const float Y = float(box.top() + y);
                // m_out can still hold an earlier frame's pixels, so whatever is not sampled has
                // to be cleared.
                if (last < first) {
                    std::memset(d, 0, size_t(ow) * 4);
                    continue;
                }
                std::memset(d, 0, size_t(first) * 4);
                std::memset(d + last + 1, 0, size_t(ow - last - 1) * 4);
                for (int x = first; x <= last; ++x) {
                    const int x0 = m_x0[x];
                    const float fy = m_a[x] + m_b[x] * Y;
                    // Plain truncation would turn -0.4 into row 0; adding 1 first gives int(0.6) -
                    // 1 = -1, which the next test rejects.
                    const int y0 = int(fy + 1) - 1;  // floor, for fy > -1
                    if (x0 < 0 || fy <= -1 || y0 > H - 2 || y0 < 0) {
                        d[x] = 0;
                        continue;
                    }
                    const quint32 ty = quint32((fy - float(y0)) * 256);
                    quint32 px = signTurnSample(src + size_t(y0) * stride + x0, stride, m_tx[x], ty);
                    if (lit && px) {
                        const float a0 = signTurnTent(m_band[0][x] + tv0 * fy, m_band[1][x] + lv0 * fy, bands[0].peak);
                        const float a1 = signTurnTent(m_band[2][x] + tv1 * fy, m_band[3][x] + lv1 * fy, bands[1].peak);
                        // The bands combine like two translucent layers: 0.2 and 0.5 make 0.6, and
                        // the result cannot pass 1.
                        px = signTurnLit(px, 1 - (1 - a0) * (1 - a1), rgb);
                    }
                    d[x] = px;
                }
            }
        };
        signTurnShare(oh, rows);
        return m_turned;
    }

    for (int y = 0; y < oh; ++y) {
        quint32* d = m_out.data() + size_t(y) * ow;
        const double Y = box.top() + y + 0.5, X = box.left() + 0.5;
        // Moving one pixel right adds fixed amounts to the three homogeneous terms, so the full
        // product is needed once per row.
        double hx = inv.m11() * X + inv.m21() * Y + inv.m31();
        double hy = inv.m12() * X + inv.m22() * Y + inv.m32();
        double hw = inv.m13() * X + inv.m23() * Y + inv.m33();
        for (int x = 0; x < ow; ++x, hx += inv.m11(), hy += inv.m12(), hw += inv.m13()) {
            const double fx = hx / hw - 0.5, fy = hy / hw - 0.5;
            const double x0 = std::floor(fx), y0 = std::floor(fy);
            // Written as a negation so that NaN, which a zero hw can produce, falls into the clear
            // branch before the casts.
            if (!(x0 >= 0 && x0 <= W - 2 && y0 >= 0 && y0 <= H - 2)) {
                d[x] = 0;
                continue;
            }
            quint32 px = signTurnSample(src + size_t(y0) * stride + size_t(x0), stride, quint32((fx - x0) * 256),
                                        quint32((fy - y0) * 256));
            if (lit && px) {
                float a[2];
                for (int i = 0; i < 2; ++i) {
                    const SignTurnBand& b = bands[i];
                    const double u = fx + 0.5, v = fy + 0.5;
                    a[i] = signTurnTent(float(b.t0 + b.tu * u + b.tv * v), float(b.l0 + b.lu * u + b.lv * v), b.peak);
                }
                px = signTurnLit(px, 1 - (1 - a[0]) * (1 - a[1]), rgb);
            }
            d[x] = px;
        }
    }
    return m_turned;
}
