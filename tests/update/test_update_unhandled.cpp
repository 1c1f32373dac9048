// A newer release whose record the dialog cannot read: the error reaches the
// unhandled-error line and nothing is shown.

#include "core/logging/logger.h"
#include "core/settings/config.h"
#include "core/update/get_update_thread.h"
#include "fake_api.h"
#include "gui/application.h"
#include "gui/dialogs/check_update.h"
#include "gui/dialogs/update_dialog.h"
#include "kit/widgets/info_bar.h"
#include "log_capture.h"
#include "sample_release.h"

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

} // namespace

// Runs one update check against a FakeApi whose release body has lost its assets key, then judges
// the outcome from captured log records and the window's children. The GetUpdateThread is looked
// up under the window, so its disappearance marks the end of the fetch.
class TestUpdateUnhandled : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void releaseWithoutAssets()
    {
        LogCapture log;
        cfg.set(cfg.proxyServer, u"Off"_s, false);

        QJsonObject release = sampleRelease();
        release.remove(u"assets"_s);
        FakeApi api;
        api.body = QJsonDocument(release).toJson();

        QWidget window;
        window.resize(900, 700);
        window.show();
        checkUpdate(&window, api.root());
        // Spins the event loop for up to 20 seconds; checking for widgets earlier could pass
        // merely because the reply was still pending.
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<GetUpdateThread *>().isEmpty(), 20000);
        // Polls because the record may arrive after the thread is gone, and guarantees that
        // first() has an element.
        QTRY_COMPARE(log.texts(spdlog::level::err).size(), 1);
        const QString line = log.texts(spdlog::level::err).first();
        // Only the prefix is compared, leaving the traceback text free to vary.
        QVERIFY2(line.startsWith(
                     u"意料之外的错误! ReleaseRecordError: the release record has no assets. Traceback: "_s),
                 qPrintable(line));
        QCOMPARE(api.requests.size(), 1);
        // Neither the dialog nor a bar.
        QVERIFY(window.findChildren<UpdateDialog *>().isEmpty());
        QVERIFY(window.findChildren<InfoBar *>().isEmpty());
        QVERIFY(window.findChildren<QDialog *>().isEmpty());

        // The event loop carries on.
        bool later = false;
        // A zero timer fires only once control returns to the event loop.
        QTimer::singleShot(0, &window, [&later] { later = true; });
        QTRY_VERIFY(later);
    }
};

int main(int argc, char **argv)
{
    // Installed before any event is processed.
    Application::installErrorHandler();
    Application app(argc, argv);
    TestUpdateUnhandled test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_update_unhandled.moc"
