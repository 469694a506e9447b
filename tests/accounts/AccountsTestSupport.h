#pragma once
// Images for logo tests, and a sign-in flow over a real model pointed at the
// simulator.
#include "core/ModelTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <string>

namespace velmo::test {

inline QByteArray imageBytes(QSize size, const char* format = "PNG", QColor colour = QColor(40, 160, 90))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QString dataUrl(const QByteArray& bytes, const char* type = "image/png")
{
    return QStringLiteral("data:%1;base64,").arg(QLatin1String(type)) + QString::fromLatin1(bytes.toBase64());
}

inline std::string toStd(const QByteArray& bytes) { return std::string(bytes.constData(), std::size_t(bytes.size())); }

} // namespace velmo::test
