#pragma once
// A German default locale for Qt and, when it can be built, for the C library
// ("," as the decimal point), restored when the guard ends. Number texts must
// not change under it. No German C locale is installed on a bare system, so
// one is compiled with localedef into a temporary folder once per run.
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

namespace velmo::test {

class GermanLocale {
public:
    GermanLocale() : m_qt(QLocale()), m_c(std::setlocale(LC_ALL, nullptr))
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && compiledLocales()) {
            ::setenv("LOCPATH", compiledLocales()->path().toLocal8Bit().constData(), 1);
            std::setlocale(LC_ALL, "de_DE.UTF-8");
        }
    }
    ~GermanLocale()
    {
        QLocale::setDefault(m_qt);
        std::setlocale(LC_ALL, m_c.c_str());
        ::unsetenv("LOCPATH");
    }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    // Whether the C library now writes "1,5".
    static bool cLocaleIsGerman() { return std::string(std::localeconv()->decimal_point) == ","; }

private:
    static const QTemporaryDir* compiledLocales()
    {
        static QTemporaryDir* dir = [] {
            auto* d = new QTemporaryDir;
            const int rc = QProcess::execute("localedef", {"-i", "de_DE", "-f", "UTF-8", d->path() + "/de_DE.UTF-8"});
            if (rc != 0) {
                delete d;
                return static_cast<QTemporaryDir*>(nullptr);
            }
            return d;
        }();
        return dir;
    }

    QLocale m_qt;
    std::string m_c;
};

} // namespace velmo::test
