#pragma once
// The bytes of a file as a test reads them back; a file that cannot be
// opened reads as a marker no real content equals.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace velmo::test {

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

} // namespace velmo::test
