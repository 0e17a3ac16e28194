#ifndef OSTREL_ADMIN_LAMPIMAGES_H
#define OSTREL_ADMIN_LAMPIMAGES_H

#include <QIcon>
#include <QObject>
#include <QVector>

// The images of the access tree, 16 by 16 lamps drawn at run time:
// index 0 yellow (neutral), 1 green (authorized), 2 red (not authorized).
// Each lamp also carries a mark, so that colour is not the only signal:
// a half disc (neutral), a tick (authorized), a cross (not authorized).
class TLampImages : public QObject
{
    Q_OBJECT
public:
    enum { Yellow = 0, Green = 1, Red = 2 };

    explicit TLampImages(QObject *parent = nullptr);

    int count() const { return m_icons.size(); }
    // The lamp of that index; a null icon outside 0..count()-1.
    QIcon icon(int index) const;
    // The colour a lamp is lit with, for checks.
    static QColor lampColor(int index);

private:
    QVector<QIcon> m_icons;
};

#endif
