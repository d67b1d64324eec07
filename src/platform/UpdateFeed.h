#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace quillfern {

struct UpdateFeedParsed;

// The newest release as our update feed describes it. The feed is a small JSON object served
// over HTTPS beside its signature; both come from a server we do not trust, so nothing of the
// feed is read until the signature by the key built into the program holds over its exact bytes:
//   {"version": "1.4", "build": 42, "url": "https://…/download.html", "notes": "…"}
// - "version": the name people see, 1 to 64 characters, none of them a control or format
//   character (nothing that breaks a line or turns the text around);
// - "build": a whole number from 1 up to 2^64-1, compared with the running build;
// - "url": the absolute https URL of the release's download page, without user name or password;
// - "notes": optional plain text of at most 8 KiB (UTF-8).
// Other keys are ignored; anything else refuses the feed.
struct UpdateFeed {
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;
    static constexpr qint64 kMaxSignatureFileBytes = 1024;
    static constexpr int kMaxVersionLength = 64;
    static constexpr qint64 kMaxNotesBytes = 8 * 1024;
    // An Ed25519 public key and a signature, raw.
    static constexpr int kPublicKeyBytes = 32;
    static constexpr int kSignatureBytes = 64;

    QString version;
    std::uint64_t build = 0;
    QUrl downloadPage;
    QString notes;

    // The raw key from its setting: padded standard Base64 of exactly 32 bytes; none otherwise.
    static std::optional<QByteArray> decodePublicKey(const QByteArray& base64);

    // Whether `signatureFile` holds an Ed25519 signature by `publicKey` (32 raw bytes) over exactly
    // the bytes of `feed`. The file is the padded standard Base64 of the 64-byte signature; white
    // space around it (a final line break) is allowed, anything else refuses it.
    static bool isSignatureValid(const QByteArray& feed, const QByteArray& signatureFile,
                                 const QByteArray& publicKey);

    // The release the feed's bytes describe; none for anything that is not such a feed.
    static std::optional<UpdateFeed> parse(const QByteArray& feed);

    // What `parse` makes of a feed, with the reason when it is refused (see UpdateFeedParsed).
    using Parsed = UpdateFeedParsed;
    static Parsed parseExplained(const QByteArray& feed);

    // The release of a feed whose signature holds; none when it does not or the feed is unusable.
    static std::optional<UpdateFeed> read(const QByteArray& feed, const QByteArray& signatureFile,
                                          const QByteArray& publicKey);

    // Only a later build is an update; the same build or an earlier one (a feed rolled back) is not.
    bool isUpdateFor(std::uint64_t currentBuild) const { return build > currentBuild; }

    friend bool operator==(const UpdateFeed&, const UpdateFeed&) = default;
};

// A feed's release, or why it has none: one plain sentence that names the field at fault, for
// whoever writes the feed (never shown in the program's windows).
struct UpdateFeedParsed {
    std::optional<UpdateFeed> release;
    // Empty when there is a release.
    QString refusal;
};

} // namespace quillfern
