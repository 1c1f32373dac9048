/*
 * Throws from a timer callback and checks that the event loop goes on and that the error is logged
 * with its type, text and trace.
 */
#include "core/logging/logger.h"
#include "gui/application.h"

#include <QTest>
#include <QTimer>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>
#include <stdexcept>

using namespace Qt::StringLiterals;

class TestUnhandledError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void errorInHandlerIsLoggedAndLoopGoesOn()
    {
        std::ostringstream log;
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));

        bool after = false;
        // Neither timer fires until QTRY_VERIFY runs the event loop; the later one sets after only
        // if the loop outlived the throw.
        QTimer::singleShot(0, this, [] { throw std::runtime_error("boom"); });
        QTimer::singleShot(10, this, [&after] { after = true; });
        QTRY_VERIFY(after);

        const QString text = QString::fromStdString(log.str());
        QVERIFY2(text.contains(u"[error] [application.cpp:"_s), qPrintable(text));
        QVERIFY2(text.contains(u"] 意料之外的错误! std::runtime_error: boom. Traceback: "_s), qPrintable(text));
        // The trace names the functions it passed through.
        QVERIFY2(text.contains(u"QCoreApplication::notifyInternal2"_s), qPrintable(text));
    }
};

int main(int argc, char **argv)
{
    Application app(argc, argv);
    // Has to come before qExec, as the test relies on the installed handler.
    Application::installErrorHandler();
    TestUnhandledError test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_unhandled_error.moc"
