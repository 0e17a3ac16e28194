#ifndef OSTREL_COMPONENT_QRIMAGE_H
#define OSTREL_COMPONENT_QRIMAGE_H

#include <QImage>
#include <QString>

// The QR code of text (libqrencode, error correction M), black modules on
// white with the standard four-module quiet zone, each module scale pixels
// wide. A null image when text cannot be encoded (too long).
QImage QrImage(const QString &text, int scale = 4);

#endif
