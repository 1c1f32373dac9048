/*
 * Holds helpers around a download: request headers, the proxy choice, the link probe, file names
 * and size texts. The probe part asks for a link's headers with libcurl, then tries four sources
 * in turn for a file name and cleans the result with safeFileName(). uniqueFileName() can then be
 * used to avoid a clash in the target folder. The default proxy is the one piece of shared state
 * that changes; it is resolved once, kept behind a mutex and read by later callers.
 */
#include "app/common/methods.h"

#include "app/common/config.h"
#include "app/common/curl_profile.h"
#include "app/common/logger.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <mutex>

using namespace Qt::StringLiterals;

// Names are in lower case because withSessionHeaders() compares them with a lower-cased key; a
// capital here would give a second header instead of a replacement.
const HeaderList Headers = {
    {"accept-encoding", "deflate, br"},
    {"accept-language", "zh-CN,zh;q=0.9"},
    {"cookie", "down_ip=1"},
    {"sec-fetch-dest", "document"},
    {"sec-fetch-mode", "navigate"},
    {"sec-fetch-site", "none"},
    {"sec-fetch-user", "?1"},
    {"upgrade-insecure-requests", "1"},
    {"user-agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/112.0.0.0 Safari/537.36 Edg/112.0.1722.64"},
};

// Starts from the shared headers and lets the session's replace or extend them. "Cookie: a=1" in
// the session replaces the shared "down_ip=1". When the session names a header twice, the later
// value stays.
HeaderList withSessionHeaders(const HeaderList &shared, const HeaderList &session)
{
    HeaderList merged = shared;
    for (const auto &[name, value] : session) {
        const QByteArray key = name.trimmed().toLower();
        // A name must be printable ASCII without blanks or a colon, since the first colon ends the
        // name in a header line.
        const bool nameOk = !key.isEmpty()
                            && std::all_of(key.begin(), key.end(), [](char c) { return c > 0x20 && c < 0x7f && c != ':'; });
        // A line break in a value would start a header line of its own, and a zero byte would end
        // the C string early. Such an entry is dropped and the rest are still merged.
        if (!nameOk || value.contains('\r') || value.contains('\n') || value.contains('\0'))
            continue;
        auto same = std::find_if(merged.begin(), merged.end(), [&](const auto &entry) { return entry.first == key; });
        if (same != merged.end())
            same->second = value.trimmed();
        else
            merged.append({key, value.trimmed()});
    }
    return merged;
}

// ---- proxy ----

std::optional<QString> getProxy()
{
    // No value means no proxy. Text other than Off and Auto is returned as the proxy address.
    const QString setting = cfg.proxyServer.value().toString();
    if (setting == u"Off"_s)
        return std::nullopt;
    if (setting == u"Auto"_s)
        return getSystemProxy();
    return setting;
}

std::optional<QString> proxyFromInternetSettings(quint32 proxyEnable, const QString &proxyServer)
{
    if (proxyEnable == 0)
        return std::nullopt;
    return u"http://"_s + proxyServer;
}

// A variable that is set but empty counts as no proxy, the same as an unset one.
std::optional<QString> proxyFromEnvironment(const QByteArray &httpProxy, bool isSet)
{
    if (!isSet || httpProxy.isEmpty())
        return std::nullopt;
    return QString::fromLocal8Bit(httpProxy);
}

#ifndef Q_OS_WIN
std::optional<QString> getSystemProxy()
{
    // Only the lower-case name: HTTP_PROXY is deliberately ignored.
    return proxyFromEnvironment(qgetenv("http_proxy"), qEnvironmentVariableIsSet("http_proxy"));
}
#endif

namespace {
std::mutex defaultProxyMutex;
// Two levels: the outer optional is empty until the proxy was resolved, the inner one is empty
// when the answer is "no proxy". Guarded by defaultProxyMutex.
std::optional<std::optional<QString>> defaultProxyValue;
} // namespace

void resolveDefaultProxy()
{
    // Resolved before the lock is taken, so that readers of the old value do not wait for the
    // system lookup. Calling this again replaces the stored value.
    std::optional<QString> proxy = getProxy();
    const std::lock_guard lock(defaultProxyMutex);
    defaultProxyValue = std::move(proxy);
}

// The proxy as last resolved, looked up on the first call if nobody did so before. A later change
// of the setting shows here after resolveDefaultProxy() ran again.
std::optional<QString> defaultProxy()
{
    {
        // The inner scope releases the lock before resolveDefaultProxy() takes it again;
        // std::mutex is not recursive, so holding it would deadlock.
        const std::lock_guard lock(defaultProxyMutex);
        if (defaultProxyValue)
            return *defaultProxyValue;
    }
    resolveDefaultProxy();
    const std::lock_guard lock(defaultProxyMutex);
    // Has a value by now: the call above stored one, and nothing empties it again.
    return *defaultProxyValue;
}

// ---- probe ----

LinkProbeError::LinkProbeError(const QString &message, TaskError::Kind kind, int httpStatus)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_httpStatus(httpStatus)
{
}

QString LinkProbeError::message() const
{
    // The constructor stored the text as UTF-8, which this turns back, so non-ASCII messages
    // survive the trip through std::runtime_error.
    return QString::fromStdString(what());
}

void ResponseHeaders::add(const QByteArray &name, const QByteArray &value)
{
    // Names are stored in lower case, which is what makes value() independent of the server's
    // spelling.
    m_items.append({name.trimmed().toLower(), value.trimmed()});
}

// When a header was sent several times, the first value is returned. No value means it was absent,
// which differs from an empty one.
std::optional<QByteArray> ResponseHeaders::value(QByteArrayView name) const
{
    const QByteArray wanted = name.toByteArray().toLower();
    for (const auto &[key, value] : m_items)
        if (key == wanted)
            return value;
    return std::nullopt;
}

namespace {

// Header values are mostly ASCII; raw UTF-8 names are common, anything else is read as Latin-1.
QString headerText(const QByteArray &value)
{
    // Bytes that are not valid UTF-8 decode to the replacement character, so finding it selects
    // Latin-1, which can represent every byte.
    const QString utf8 = QString::fromUtf8(value);
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(value) : utf8;
}

// Strips any run of quotes at each end without asking for a matching pair: "'a.txt" with a lone
// quote becomes "a.txt".
QString stripQuotes(QString text)
{
    while (!text.isEmpty() && (text.front() == u'"' || text.front() == u'\''))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u'"' || text.back() == u'\''))
        text.chop(1);
    return text;
}

struct ProbeResponse
{
    long status = 0;
    QByteArray reason;
    ResponseHeaders headers;
    bool sawBody = false;
};

// Called by libcurl once for each complete header line, status lines and the closing blank line
// included.
size_t onProbeHeader(char *data, size_t size, size_t count, void *user)
{
    auto *response = static_cast<ProbeResponse *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // Each response of a redirect chain (and a proxy's CONNECT answer) starts afresh.
        response->headers.clear();
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 503 Service Unavailable" gives 503 and the reason "Service Unavailable", taken
        // from the line after its second space so that blanks within it stay.
        response->status = parts.size() > 1 ? parts[1].toLong() : 0;
        response->reason = parts.size() > 2 ? line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1) : QByteArray();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        response->headers.add(line.left(colon), line.mid(colon + 1));
    }
    return size * count;
}

size_t onProbeBody(char *, size_t, size_t, void *user)
{
    // The one byte of the fallback GET is not needed: stop here, the headers are in.
    static_cast<ProbeResponse *>(user)->sawBody = true;
    // Taking fewer bytes than offered ends the transfer with CURLE_WRITE_ERROR, which
    // probeRequest() accepts when sawBody is set.
    return 0;
}

struct ProbeResult
{
    ProbeResponse response;
    QString finalUrl;
};

int onProbeProgress(void *abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return abandon && static_cast<const std::atomic_bool *>(abandon)->load() ? 1 : 0;
}

// Sends one blocking request and returns the last response of the redirect chain, whatever its
// status. Throws when no handle could be made or the transfer failed, which includes a set abandon
// flag.
ProbeResult probeRequest(const QString &url, const HeaderList &headers, bool verify,
                         const std::optional<QString> &proxy, bool followRedirects, bool useGet,
                         const std::atomic_bool *abandon)
{
    ensureCurlInitialised();
    CurlEasy easy(curl_easy_init());
    if (!easy)
        throw LinkProbeError(u"Cannot create an HTTP request"_s);
    ProbeResult result;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    const CurlSlist headerList = buildHeaderList(headers, useGet ? QByteArray("range: bytes=0-0") : QByteArray());
    applyRequestProfile(easy.get(), proxy, verify, std::chrono::seconds(30), followRedirects);
    curl_easy_setopt(easy.get(), CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(easy.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, onProbeHeader);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &result.response);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, onProbeBody);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &result.response);
    curl_easy_setopt(easy.get(), CURLOPT_NOBODY, useGet ? 0L : 1L);
    if (abandon) {
        curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, onProbeProgress);
        curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, abandon);
        curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(easy.get());
    // A write error after the body began is the callback's own stop, so the headers are complete
    // and the request succeeded.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && result.response.sawBody)) {
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
        throw LinkProbeError(u"Request to '%1' failed: %2"_s.arg(url, detail));
    }
    char *effective = nullptr;
    curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    // Copied here because the string belongs to the handle, which is released on return.
    result.finalUrl = effective ? QString::fromUtf8(effective) : url;
    return result;
}

QString statusError(const ProbeResult &result)
{
    const long status = result.response.status;
    const QString kind = status >= 500 ? u"Server error"_s : status >= 400 ? u"Client error"_s : u"Unexpected status"_s;
    return u"%1 '%2 %3' for url '%4'"_s.arg(kind).arg(status).arg(QString::fromLatin1(result.response.reason),
                                                                    result.finalUrl);
}

// Absent, malformed, negative and zero lengths all give 0, so 0 means that no size is known or the
// file is empty.
qint64 parseSize(const std::optional<QByteArray> &text)
{
    if (!text)
        return 0;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

// "bytes 0-0/12345" gives 12345; an unknown total ("*") gives 0.
qint64 totalFromContentRange(const std::optional<QByteArray> &text)
{
    if (!text)
        return 0;
    const qsizetype slash = text->lastIndexOf('/');
    return slash < 0 ? 0 : parseSize(text->mid(slash + 1));
}

} // namespace

// First source of a name. The extended form "filename*=" is preferred, as it can carry non-ASCII
// names; the plain "filename=" is tried when that gives nothing. An empty result sends the caller
// to the next source.
QString fileNameFromContentDisposition(const std::optional<QByteArray> &header)
{
    if (!header) {
        SPDLOG_INFO("方法1获取文件名失败, KeyError or IndexError:{}", "'content-disposition'");
        return QString();
    }
    const QString value = headerText(*header);
    QString name;
    if (value.contains(u"filename*"_s)) {
        static const QRegularExpression extended(u"filename\\*\\s*=\\s*([^;]+)"_s,
                                                 QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = extended.match(value); match.hasMatch()) {
            QString encoded = match.captured(1);
            // The extended value is charset'language'name. In "UTF-8''a%20b.txt" the text after
            // the second quote is "a%20b.txt", which decodes to "a b.txt". With fewer than two
            // quotes the whole value is decoded.
            if (encoded.count(u'\'') >= 2) {
                const qsizetype first = encoded.indexOf(u'\'');
                encoded = encoded.mid(encoded.indexOf(u'\'', first + 1) + 1);
            }
            name = QString::fromUtf8(QByteArray::fromPercentEncoding(encoded.toUtf8()));
        }
    }
    if (name.isEmpty() && value.contains(u"filename"_s)) {
        // The name ends at a quote or a semicolon. The pattern cannot match "filename*=", since a
        // star is not allowed before the equals sign.
        static const QRegularExpression plain(u"filename\\s*=\\s*[\"']?([^\"';]+)[\"']?"_s,
                                              QRegularExpression::CaseInsensitiveOption);
        if (const QRegularExpressionMatch match = plain.match(value); match.hasMatch())
            name = match.captured(1);
    }
    name = stripQuotes(name);
    if (name.isEmpty()) {
        SPDLOG_INFO("方法1获取文件名失败, KeyError or IndexError:{}", "");
        return QString();
    }
    SPDLOG_DEBUG("方法1获取文件名成功, 文件名:{}", name);
    return name;
}

// Second source: storage services let a link carry the wanted content-disposition as a query
// parameter. For a value that decodes to attachment; filename="a.zip" the result is a.zip.
QString fileNameFromQuery(const QUrl &finalUrl)
{
    QString disposition;
    // Kept encoded while it is split, so that an encoded "&" or "=" inside a value does not cut it
    // apart.
    const QByteArray query = finalUrl.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        // A plus stands for a blank in a query and is replaced before the percent decoding; the
        // other order would also turn an encoded plus (%2B) into a blank.
        auto decode = [](QByteArray text) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        const QString value = decode(pair.mid(equals + 1));
        if (decode(pair.left(equals)) == u"response-content-disposition"_s && !value.isEmpty()) {
            disposition = value;
            break;
        }
    }
    // Decoded a second time, because the name inside the disposition may carry its own percent
    // encoding.
    QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(disposition.toUtf8()));
    // 9 is the length of "filename=". Without that text the whole value is taken as the name.
    if (const qsizetype at = name.lastIndexOf(u"filename="_s); at >= 0)
        name = name.mid(at + 9);
    // Removes one matching pair of quotes, unlike stripQuotes(), so a single quote at one end
    // stays part of the name.
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    else if (name.size() >= 2 && name.startsWith(u'\'') && name.endsWith(u'\''))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty()) {
        SPDLOG_INFO("方法2获取文件名失败, KeyError or IndexError:{}", "");
        return QString();
    }
    SPDLOG_DEBUG("方法2获取文件名成功, 文件名:{}", name);
    return name;
}

// Third source: the part after the last slash, left percent-encoded, so "/files/a%20b.zip" gives
// "a%20b.zip". A path that ends in a slash gives no name.
QString fileNameFromPath(const QUrl &finalUrl)
{
    const QString path = finalUrl.path(QUrl::FullyEncoded);
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.isEmpty()) {
        SPDLOG_DEBUG("方法3获取文件名失败, 文件名为空");
        SPDLOG_INFO("获取文件名失败, 错误:{}", "");
        return QString();
    }
    SPDLOG_DEBUG("方法3获取文件名成功, 文件名:{}", name);
    return name;
}

// Last source: the time makes the name differ between downloads and the subtype serves as suffix.
// "application/zip" at second 1700000000 gives "downloaded_file1700000000.zip".
QString generatedFileName(const QByteArray &contentType, qint64 secondsSinceEpoch)
{
    const QString type = headerText(contentType);
    const QString name = u"downloaded_file"_s + QString::number(secondsSinceEpoch) + u'.'
                         + type.mid(type.lastIndexOf(u'/') + 1);
    SPDLOG_DEBUG("方法4获取文件名成功, 文件名:{}", name);
    return name;
}

// Tries the sources from the most explicit to the least and stops at the first non-empty name. The
// result is raw text from the server or the link and must pass safeFileName() before it is used in
// a path.
QString deriveFileName(const QUrl &finalUrl, const ResponseHeaders &headers, qint64 secondsSinceEpoch)
{
    if (QString name = fileNameFromContentDisposition(headers.value("content-disposition")); !name.isEmpty())
        return name;
    if (QString name = fileNameFromQuery(finalUrl); !name.isEmpty())
        return name;
    if (QString name = fileNameFromPath(finalUrl); !name.isEmpty())
        return name;
    const std::optional<QByteArray> contentType = headers.value("content-type");
    // Without a content type there is nothing to build a suffix from, and the failure is marked
    // Permanent.
    if (!contentType)
        throw LinkProbeError(u"'content-type'"_s, TaskError::Kind::Permanent);
    return generatedFileName(*contentType, secondsSinceEpoch);
}

// Probes with HEAD, and with a one-byte GET when the HEAD's status is outside 2xx. A given
// fileName is used unchanged and skips the derivation.
LinkInfo getLinkInfo(const QString &url, const HeaderList &headers, const QString &fileName, bool verify,
                     const std::optional<QString> &proxy, bool followRedirects, const std::atomic_bool *abandon)
{
    ProbeResult result = probeRequest(url, headers, verify, proxy, followRedirects, false, abandon);
    LinkInfo info;
    if (result.response.status >= 200 && result.response.status < 300) {
        info.fileSize = parseSize(result.response.headers.value("content-length"));
    } else {
        // Signed storage links often refuse HEAD but serve GET: ask for the first byte instead.
        SPDLOG_INFO("HEAD {} answered {}, probing with a one-byte GET", url, result.response.status);
        result = probeRequest(url, headers, verify, proxy, followRedirects, true, abandon);
        // A 206 has a content-length of the one byte sent, so the total must come from
        // content-range. A plain 2xx ignored the range and tells the full length.
        if (result.response.status == 206)
            info.fileSize = totalFromContentRange(result.response.headers.value("content-range"));
        else if (result.response.status >= 200 && result.response.status < 300)
            info.fileSize = parseSize(result.response.headers.value("content-length"));
        else
            throw LinkProbeError(statusError(result), TaskError::fromHttpStatus(int(result.response.status), QString()).kind,
                                 int(result.response.status));
    }
    info.url = result.finalUrl;
    if (!fileName.isEmpty()) {
        info.fileName = fileName;
        return info;
    }
    // Uses the address after redirects, since that is where the file itself lies.
    const QString derived = deriveFileName(QUrl(info.url), result.response.headers);
    info.fileName = safeFileName(derived);
    if (info.fileName != derived)
        SPDLOG_WARN("Unsafe file name \"{}\" from {} saved as \"{}\"", derived, info.url, info.fileName);
    return info;
}

// ---- file names ----

QString safeFileName(const QString &name)
{
    static const QString fallback = u"downloaded_file"_s;
    // Keeps what follows the last separator of either kind, so "../../a.txt" becomes "a.txt" and
    // cannot leave the folder. Without a separator both searches give -1 and the whole name is
    // kept.
    QString text = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    for (QChar &c : text) {
        // Control characters and those Windows forbids in names become an underscore one for one,
        // which keeps the name's length.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringView(u"<>:\"|?*").contains(c))
            c = u'_';
    }
    // Windows drops trailing dots and blanks, which would turn "a." into "a" and ".." into "".
    while (!text.isEmpty() && (text.back() == u'.' || text.back() == u' '))
        text.chop(1);
    while (!text.isEmpty() && text.front() == u' ')
        text.remove(0, 1);
    // Reached by names made of dots and blanks, such as "..", and by those ending in a separator.
    if (text.isEmpty())
        return fallback;
    // Device names that Windows reserves in every folder, with COM1 to COM9 and LPT1 to LPT9;
    // built once on first use.
    static const QSet<QString> reserved = [] {
        QSet<QString> names{u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s};
        for (int i = 1; i <= 9; ++i) {
            names.insert(u"COM"_s + QString::number(i));
            names.insert(u"LPT"_s + QString::number(i));
        }
        return names;
    }();
    // Windows reserves these names with any suffix and in any case, so the part before the first
    // dot is compared: "con.txt" becomes "_con.txt".
    if (reserved.contains(text.section(u'.', 0, 0).trimmed().toUpper()))
        text.prepend(u'_');
    // Leave room for the progress file's ".obl" within the usual 255-byte limit.
    constexpr qsizetype maxBytes = 240;
    // Counted in UTF-8 bytes, not characters, and done last so that an added underscore is
    // included.
    if (text.toUtf8().size() > maxBytes) {
        const qsizetype dot = text.lastIndexOf(u'.');
        // A suffix of up to 16 characters with its dot is kept and the base is cut instead. A
        // longer one is treated as part of the name.
        const QString suffix = dot > 0 && text.size() - dot <= 16 ? text.mid(dot) : QString();
        QString base = text.left(text.size() - suffix.size());
        // 100 Chinese characters of 3 bytes with ".zip" take 304 bytes; the loop stops at 78 of
        // them, 234 + 4 = 238. A surrogate pair is removed as a whole, since half of one is not
        // valid text.
        while (!base.isEmpty() && (base + suffix).toUtf8().size() > maxBytes)
            base.chop(base.back().isLowSurrogate() && base.size() > 1 ? 2 : 1);
        text = base + suffix;
    }
    return text;
}

// Returns a name to use in the folder but creates nothing, so the name is not reserved until the
// caller makes the file.
QString uniqueFileName(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // Stricter than the test for the original name: a numbered candidate is refused when either
    // the file or its progress file exists, so it cannot take over another download.
    auto taken = [&](const QString &candidate) {
        return QFileInfo::exists(dir.filePath(candidate)) || QFileInfo::exists(dir.filePath(candidate + u".obl"_s));
    };
    // A file with its progress file beside it is a download to continue, not a collision.
    if (!QFileInfo::exists(dir.filePath(name)) || QFileInfo::exists(dir.filePath(name + u".obl"_s)))
        return name;
    // The number goes before the last dot: "a.tar.gz" becomes "a.tar (1).gz". A leading dot starts
    // no suffix, so ".profile" becomes ".profile (1)".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int i = 1;; ++i) {
        const QString candidate = base + u" ("_s + QString::number(i) + u')' + suffix;
        if (!taken(candidate))
            return candidate;
    }
}

QString getReadableSize(double size)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    int unit = 0;
    // Divides by 1024 until the value fits: 1536 gives "1.50 KB". Stops at index 5, the last unit,
    // so larger sizes show as thousands of PB instead of reading past the table.
    while (size >= 1024 && unit < 5) {
        size /= 1024;
        ++unit;
    }
    return QString::number(size, 'f', 2) + u' ' + QLatin1StringView(units[unit]);
}
