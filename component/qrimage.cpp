/*
 * Encodes text as a QR code with libqrencode and paints it into an image, each module a square of
 * scale pixels.
 */
#include "component/qrimage.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace {

struct QrDeleter {
    void operator()(QRcode *code) const { QRcode_free(code); }
};

constexpr int QuietZone = 4;

} // namespace

QImage QrImage(const QString &text, int scale)
{
    Q_ASSERT(scale > 0);
    const QByteArray data = text.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits; when encoding fails, the
    // caller gets a null image.
    std::unique_ptr<QRcode, QrDeleter> code(
        QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    if (!code)
        return {};
    // The margin counts on both sides: 21 modules at scale 4 give (21 + 8) * 4 = 116 pixels.
    const int modules = code->width + 2 * QuietZone;
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The low bit of each module's byte is its colour (1: dark).
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + QuietZone) * scale, (y + QuietZone) * scale, scale, scale, Qt::black);
        }
    }
    return image;
}
