#include "core/browser/capture_probes.h"

#include "core/browser/browser_socket_server.h"
#include "core/settings/proxy_setting.h"
#include "engine/net/proxy_resolution.h"
#include "engine/net/request_profile.h"
#include "engine/probe/probe_runner.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// Left of an offer's time for the rest of its answer once the probe has one.
constexpr std::chrono::milliseconds answerMargin{2000};
// A busy server that names no time is asked again after this.
constexpr std::chrono::milliseconds busyRetry{1000};

} // namespace

CaptureProbes::CaptureProbes(QObject *parent) : QObject(parent)
{
}

CaptureProbes::~CaptureProbes()
{
    for (const ProbeRunner::Id id : std::as_const(m_running))
        ProbeRunner::instance().cancel(id);
}

CaptureAnswer CaptureProbes::judge(const LinkInfo &info, const QString &browserMime)
{
    const QByteArray type = info.contentType.trimmed().toLower();
    const bool page = type.startsWith("text/html") || type.startsWith("application/xhtml");
    if (page && !browserMime.trimmed().toLower().startsWith(u"text/html"_s))
        return {false, u"the server answers the program with a web page"_s};
    return {true, u"probed"_s};
}

void CaptureProbes::probe(const CapturedDownload &download, Done done)
{
    ProbeRunner::Probe probe;
    probe.url = download.session.url.isEmpty() ? download.url : download.session.url;
    probe.headers = withSessionHeaders(Headers, download.session.headers);
    // A given name: none is derived, since the task derives its own.
    probe.fileName = u"probe"_s;
    probe.proxy = getProxy();
    const qint64 sentAt = download.sentAt > 0 ? download.sentAt : QDateTime::currentMSecsSinceEpoch();
    const qint64 deadline = sentAt + (BrowserSocketServer::maxOfferAge - answerMargin).count();
    probe.retry = [deadline](const LinkProbeError &error, int) -> std::optional<std::chrono::milliseconds> {
        const std::chrono::milliseconds wait = error.retryAfter()
                                                   ? std::max<std::chrono::milliseconds>(*error.retryAfter(), busyRetry)
                                                   : busyRetry;
        if (QDateTime::currentMSecsSinceEpoch() + wait.count() >= deadline)
            return std::nullopt;
        return wait;
    };
    auto id = std::make_shared<ProbeRunner::Id>(0);
    probe.done = [this, id, mime = download.mime,
                  done = std::move(done)](const std::expected<LinkInfo, LinkProbeError> &info) {
        CaptureAnswer answer;
        if (info) {
            // HEAD first, as every probe: a one-time link is not used up by it.
            answer = judge(*info, mime);
            if (info->sizeKnown)
                answer.size = info->fileSize;
            answer.validator = info->validator;
        } else {
            answer.reason = info.error().message();
        }
        // This object lives until the posted call has run or been dropped: its destructor
        // cancels every probe, and waits for a done under way.
        QMetaObject::invokeMethod(
            this,
            [this, id, answer, done] {
                m_running.remove(*id);
                done(answer);
            },
            Qt::QueuedConnection);
    };
    *id = ProbeRunner::instance().start(std::move(probe));
    m_running.insert(*id);
}
