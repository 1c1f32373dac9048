// A newer release whose record the dialog cannot read: the error reaches the
// unhandled-error line and nothing is shown.

#include "app/application.h"
#include "app/common/config.h"
#include "app/common/get_update_thread.h"
#include "app/common/logger.h"
#include "app/common/release_record.h"
#include "app/common/update_check.h"

#include "fake_api.h"

#include <spdlog/sinks/base_sink.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

class CaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    QStringList errors()
    {
        std::lock_guard lock(mutex_);
        return m_errors;
    }

protected:
    void sink_it_(const spdlog::details::log_msg &message) override
    {
        if (message.level == spdlog::level::err)
            m_errors.append(QString::fromUtf8(message.payload.data(), qsizetype(message.payload.size())));
    }
    void flush_() override {}

private:
    QStringList m_errors;
};

} // namespace

class TestUpdateUnhandled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void releaseWithoutAssets()
    {
        auto sink = std::make_shared<CaptureSink>();
        spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
        cfg.set(cfg.proxyServer, u"Off"_s, false);

        QFile file(QStringLiteral(ORBALIN_TEST_DATA "/release.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject release = QJsonDocument::fromJson(file.readAll()).object();
        release.remove(u"assets"_s);
        FakeApi api;
        api.body = QJsonDocument(release).toJson();

        // Stands where the outcome is shown: a newer release becomes the dialog's content.
        QObject shower;
        int shown = 0;
        GetUpdateThread thread(api.root(), nullptr);
        connect(&thread, &GetUpdateThread::gotResponse, &shower, [&shown](const QVariantMap &content) {
            if (updateOutcome(content) != UpdateOutcome::NewerRelease)
                return;
            const ReleaseRecord record(content);
            ++shown;
        });
        QSignalSpy spy(&thread, &GetUpdateThread::gotResponse);
        thread.start();
        QVERIFY(spy.wait(20000));
        QTRY_COMPARE(sink->errors().size(), 1);
        const QString line = sink->errors().first();
        QVERIFY2(line.startsWith(u"意料之外的错误! ReleaseRecordError: the release record has no assets. Traceback: "_s),
                 qPrintable(line));
        QCOMPARE(shown, 0);

        // The event loop carries on.
        bool later = false;
        QTimer::singleShot(0, &shower, [&later] { later = true; });
        QTRY_VERIFY(later);
    }
};

int main(int argc, char **argv)
{
    Application::installErrorHandler();
    Application app(argc, argv);
    TestUpdateUnhandled test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_update_unhandled.moc"
