/*
 * Asks the server about a link on a worker thread and turns its reply, or the exception, into a
 * CaptureAnswer. The worker uses copies of the request and shares only the abandon flag. Its
 * result returns as a queued call on the object's thread, which joins the worker, drops it from
 * the list and calls back.
 */
#include "app/common/capture_probes.h"

#include "app/common/proxy_resolution.h"
#include "app/common/request_profile.h"

using namespace Qt::StringLiterals;

CaptureProbes::CaptureProbes(QObject *parent) : QObject(parent)
{
}

CaptureProbes::~CaptureProbes()
{
    // Set before joining, so that running probes can give up early. Results still queued then are
    // dropped with the object, and their callbacks do not run.
    m_abandon = true;
    for (std::thread &thread : m_threads)
        thread.join();
}

CaptureAnswer CaptureProbes::judge(const LinkInfo &info, const QString &browserMime)
{
    // Lower case and a prefix match let "Text/HTML; charset=utf-8" count as a page.
    const QByteArray type = info.contentType.trimmed().toLower();
    const bool page = type.startsWith("text/html") || type.startsWith("application/xhtml");
    if (page && !browserMime.trimmed().toLower().startsWith(u"text/html"_s))
        return {false, u"the server answers the program with a web page"_s};
    return {true, u"probed"_s};
}

void CaptureProbes::probe(const CapturedDownload &download, Done done)
{
    const QString target = download.session.url.isEmpty() ? download.url : download.session.url;
    const HeaderList headers = withSessionHeaders(Headers, download.session.headers);
    const std::optional<QString> proxy = getProxy();
    const QString mime = download.mime;
    // List iterators stay valid while other entries come and go, so the worker can carry its own
    // slot.
    auto slot = m_threads.emplace(m_threads.end());
    *slot = std::thread([this, slot, target, headers, proxy, mime, done = std::move(done)] {
        CaptureAnswer answer;
        try {
            // HEAD first, as every probe: a one-time link is not used up by it.
            const LinkInfo info = getLinkInfo(target, headers, u"probe"_s, true, proxy, true, &m_abandon);
            answer = judge(info, mime);
            if (info.sizeKnown)
                answer.size = info.fileSize;
            answer.validator = info.validator;
        } catch (const LinkProbeError &error) {
            answer.reason = error.error().text;
        } catch (const std::exception &error) {
            answer.reason = QString::fromLocal8Bit(error.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, slot, answer, done] {
                // Joining comes first: erasing a std::thread that is still joinable would
                // terminate the program.
                slot->join();
                m_threads.erase(slot);
                done(answer);
            },
            Qt::QueuedConnection);
    });
}
