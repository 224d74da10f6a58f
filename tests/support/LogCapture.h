#pragma once
// Collects what the logger writes, for tests that check log lines. The logger
// writes on its own thread, so readers wait with QTRY_*.
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include "QsLog.h"

class LogCapture
{
public:
    // Installs the capturing destination once per process.
    static void install()
    {
        if (!installed()) {
            QsLogging::Logger::instance().addDestination(QsLogging::createFunctorDestination(&LogCapture::collect));
            installed() = true;
        }
        clear();
    }

    // Drops every line written so far, those still on their way from an earlier
    // case included: it waits for a marker written after them.
    static void clear()
    {
        if (installed() && QsLogging::Logger::instance().level() <= QsLogging::Fatal) {
            static int markers = 0;
            const QString marker = QStringLiteral("log capture marker %1").arg(++markers);
            QLOG_FATAL() << marker;
            QDeadlineTimer deadline(10000);
            while (!arrived(marker) && !deadline.hasExpired())
                QThread::yieldCurrentThread();
        }
        QMutexLocker lock(&mutex());
        lines().clear();
        messages().clear();
    }

    static QStringList formattedLines()
    {
        QMutexLocker lock(&mutex());
        return lines();
    }

    // The message texts of the lines at the given level.
    static QStringList messagesAt(QsLogging::Level level)
    {
        QMutexLocker lock(&mutex());
        QStringList out;
        for (const auto& m : messages())
            if (m.first == level)
                out << m.second;
        return out;
    }

private:
    static bool& installed()
    {
        static bool flag = false;
        return flag;
    }
    static bool arrived(const QString& marker)
    {
        QMutexLocker lock(&mutex());
        for (const auto& m : messages())
            if (m.second.startsWith(marker))
                return true;
        return false;
    }
    static void collect(const QsLogging::LogMessage& message)
    {
        QMutexLocker lock(&mutex());
        lines() << message.formatted;
        messages().append({QsLogging::Level(message.level), message.message});
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QList<QPair<QsLogging::Level, QString>>& messages()
    {
        static QList<QPair<QsLogging::Level, QString>> m;
        return m;
    }
};
