/*
 * Describes every broadcast setting in one ordered table of key, kind, labels and, for integers,
 * an inclusive range. The key list, labels, range texts and refusal messages are all derived from
 * that table. read_settings walks the table in order, taking each key's text or the default's,
 * stops at the first refusal and stores each accepted value. It then checks what involves several
 * fields: the two names' room in the service descriptor, and the PMT PID against the elementary
 * PIDs. An empty refusal means the text is accepted.
 */
#include "app_core/settings/broadcast_settings.h"

#include <optional>

namespace vaskel {

namespace {

// Both names share one service descriptor of at most 255 bytes: its service type and
// two length bytes leave 252 for the names.
constexpr int kMaxNameBytes = 252;

// The bytes a name takes in the descriptor: its UTF-8 bytes, and one more that marks
// the text as UTF-8 when it has letters outside ASCII.
int descriptor_bytes(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    // E.g. "Canal" takes 5 bytes, while "Señal" is 6 UTF-8 bytes for 5 characters, so it takes 7.
    // A character outside the Basic Multilingual Plane also makes the two sizes differ and counts
    // the same way.
    return utf8.size() + (utf8.size() != name.size() ? 1 : 0);
}

enum class Kind { Name, Integer, Loudness, Flag };

struct Description {
    QString key;
    Kind kind;
    QString label;    // as listed
    QString subject;  // as a message names it
    int minimum = 0;
    int maximum = 0;
};

const QList<Description> &descriptions()
{
    using namespace setting_keys;
    // This order is the reading order: read_settings reports the first refusal in it and
    // setting_keys::all lists the keys in it. minimum and maximum stay 0 for every kind but
    // Integer.
    static const QList<Description> list{
        {kServiceName, Kind::Name, QStringLiteral("Nombre del servicio"),
         QStringLiteral("El nombre del servicio")},
        {kProviderName, Kind::Name, QStringLiteral("Proveedor"),
         QStringLiteral("El nombre del proveedor")},
        {kProgramNumber, Kind::Integer, QStringLiteral("Número de programa"),
         QStringLiteral("El número de programa"), 1, 65535},
        {kTransportStreamId, Kind::Integer, QStringLiteral("Identificador del flujo de transporte"),
         QStringLiteral("El identificador del flujo de transporte"), 1, 65535},
        {kOriginalNetworkId, Kind::Integer, QStringLiteral("Identificador de la red original"),
         QStringLiteral("El identificador de la red original"), 1, 65535},
        // 0x00 to 0x1F belong to the tables of the standard; the encoder's own limit
        // at the top leaves room for the streams after the first.
        {kPmtPid, Kind::Integer, QStringLiteral("PID de la PMT"),
         QStringLiteral("El PID de la PMT"), 32, 8186},
        {kStartPid, Kind::Integer, QStringLiteral("Primer PID elemental"),
         QStringLiteral("El primer PID elemental"), 32, 8186},
        {kLoudness, Kind::Loudness, QStringLiteral("Sonoridad"), QStringLiteral("La sonoridad")},
        {kCarouselSilentAudio, Kind::Flag,
         QStringLiteral("Pista de silencio en carruseles sin audio"),
         QStringLiteral("La pista de silencio del carrusel")},
    };
    return list;
}

const Description *description_of(const QString &key)
{
    // The pointer points into the static list, which lasts for the program's life; an unknown key
    // gives null.
    for (const Description &d : descriptions())
        if (d.key == key)
            return &d;
    return nullptr;
}

// Decimal digits, or "0x" and hexadecimal digits; nothing else, no sign, no blanks.
std::optional<int> whole_number(const QString &text)
{
    // The prefix matches in either case, "0x" or "0X"; a prefix with nothing after it is refused.
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? text.mid(2) : text;
    // At most eight digits are read. E.g. "0x1F" reads 31, while "+5", " 5" and "1.0" are refused.
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    for (const QChar c : digits) {
        const bool decimal = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool hex_letter = (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                                || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!decimal && !(hex && hex_letter))
            return std::nullopt;
    }
    return digits.toInt(nullptr, hex ? 16 : 10);
}

std::optional<bool> flag(const QString &text)
{
    // Only these lowercase words are accepted; "True" or "1" is refused.
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

QString quoted(const QString &text)
{
    return QStringLiteral("«%1»").arg(text);
}

// An empty result accepts the text; otherwise the result is the message, which names the setting
// by its subject.
QString refusal_of(const Description &d, const QString &text)
{
    switch (d.kind) {
    case Kind::Name: {
        // A name made only of blanks counts as empty; a non-blank name keeps its surrounding
        // blanks as given.
        if (text.trimmed().isEmpty())
            return QStringLiteral("%1 no puede estar vacío.").arg(d.subject);
        for (const QChar c : text) {
            if (c.category() == QChar::Other_Control)
                return QStringLiteral("%1 no puede contener caracteres de control (saltos de "
                                      "línea, tabuladores).")
                    .arg(d.subject);
        }
        return QString();
    }
    case Kind::Integer: {
        const std::optional<int> value = whole_number(text);
        // Bounds are inclusive and the refused text is quoted as given. E.g. 0 for the program
        // number yields a message with «0» and the range 1 to 65535.
        if (!value || *value < d.minimum || *value > d.maximum)
            return QStringLiteral("%1 debe ser un número entero de %2 a %3, no %4.")
                .arg(d.subject)
                .arg(d.minimum)
                .arg(d.maximum)
                .arg(quoted(text));
        return QString();
    }
    case Kind::Loudness:
        if (!loudness_norm_from_key(text))
            return QStringLiteral("%1 debe ser %2, %3 o %4, no %5.")
                .arg(d.subject, loudness_norm_key(LoudnessNorm::Off),
                     loudness_norm_key(LoudnessNorm::EbuR128),
                     loudness_norm_key(LoudnessNorm::AtscA85), quoted(text));
        return QString();
    case Kind::Flag:
        if (!flag(text))
            return QStringLiteral("%1 debe ser true o false, no %2.").arg(d.subject, quoted(text));
        return QString();
    }
    return QString();
}

}  // namespace

bool BroadcastSettings::operator==(const BroadcastSettings &o) const
{
    return service_name == o.service_name && provider_name == o.provider_name
           && program_number == o.program_number && transport_stream_id == o.transport_stream_id
           && original_network_id == o.original_network_id && pmt_pid == o.pmt_pid
           && start_pid == o.start_pid && loudness == o.loudness
           && carousel_silent_audio == o.carousel_silent_audio;
}

const QStringList &setting_keys::all()
{
    // The list is built once from the table, in its order.
    static const QStringList keys = [] {
        QStringList list;
        for (const Description &d : descriptions())
            list << d.key;
        return list;
    }();
    return keys;
}

SettingTexts setting_texts(const BroadcastSettings &s)
{
    using namespace setting_keys;
    // Numbers are written in decimal, which whole_number reads back.
    return {
        {kServiceName, s.service_name},
        {kProviderName, s.provider_name},
        {kProgramNumber, QString::number(s.program_number)},
        {kTransportStreamId, QString::number(s.transport_stream_id)},
        {kOriginalNetworkId, QString::number(s.original_network_id)},
        {kPmtPid, QString::number(s.pmt_pid)},
        {kStartPid, QString::number(s.start_pid)},
        {kLoudness, loudness_norm_key(s.loudness)},
        {kCarouselSilentAudio,
         s.carousel_silent_audio ? QStringLiteral("true") : QStringLiteral("false")},
    };
}

QString setting_text_refusal(const QString &key, const QString &text)
{
    const Description *d = description_of(key);
    // A key not in the table has nothing to refuse it, so any text for it is accepted.
    return d ? refusal_of(*d, text) : QString();
}

QString setting_label(const QString &key)
{
    const Description *d = description_of(key);
    // An unknown key is shown as itself.
    return d ? d->label : key;
}

QString setting_range_text(const QString &key)
{
    const Description *d = description_of(key);
    // Only integer settings have a range. E.g. the PMT PID gives "de 32 a 8186"; every other kind
    // gives an empty text.
    if (!d || d->kind != Kind::Integer)
        return QString();
    return QStringLiteral("de %1 a %2").arg(d->minimum).arg(d->maximum);
}

SettingsReading read_settings(const SettingTexts &texts)
{
    using namespace setting_keys;
    SettingsReading reading;
    BroadcastSettings &s = reading.settings;
    // The defaults' own texts fill in every key missing from texts, so a partial set reads as
    // defaults for the rest.
    const SettingTexts defaults = setting_texts(s);
    for (const Description &d : descriptions()) {
        const QString text = texts.value(d.key, defaults.value(d.key));
        // The first refusal in table order ends the reading. Values read before it stay in
        // reading.settings, and the rest keep their defaults.
        reading.refusal = refusal_of(d, text);
        if (!reading.ok())
            return reading;
        // The dereferences below always hold a value, because refusal_of has just accepted the
        // text with the same parsers.
        if (d.key == kServiceName)
            s.service_name = text;
        else if (d.key == kProviderName)
            s.provider_name = text;
        else if (d.key == kProgramNumber)
            s.program_number = *whole_number(text);
        else if (d.key == kTransportStreamId)
            s.transport_stream_id = *whole_number(text);
        else if (d.key == kOriginalNetworkId)
            s.original_network_id = *whole_number(text);
        else if (d.key == kPmtPid)
            s.pmt_pid = *whole_number(text);
        else if (d.key == kStartPid)
            s.start_pid = *whole_number(text);
        else if (d.key == kLoudness)
            s.loudness = *loudness_norm_from_key(text);
        else if (d.key == kCarouselSilentAudio)
            s.carousel_silent_audio = *flag(text);
    }
    // This check runs only once both names are accepted. E.g. ASCII names of 130 and 123 bytes
    // give 253, one over the limit.
    const int name_bytes = descriptor_bytes(s.service_name) + descriptor_bytes(s.provider_name);
    if (name_bytes > kMaxNameBytes) {
        reading.refusal = QStringLiteral("El nombre del servicio y el del proveedor son demasiado "
                                         "largos: juntos ocupan %1 bytes en la tabla de "
                                         "servicios y caben %2.")
                              .arg(name_bytes)
                              .arg(kMaxNameBytes);
        return reading;
    }
    // The video takes the first elementary PID and the audio the next one; the
    // encoder refuses a PMT on either.
    if (s.pmt_pid == s.start_pid || s.pmt_pid == s.start_pid + 1) {
        // E.g. start_pid 256 refuses a PMT PID of 256 or 257. This is the last check, so the
        // reading is returned with this refusal set.
        reading.refusal = QStringLiteral("El PID de la PMT (%1) no puede ser el de un flujo "
                                         "elemental: el vídeo usa el %2 y el audio el %3.")
                              .arg(s.pmt_pid)
                              .arg(s.start_pid)
                              .arg(s.start_pid + 1);
    }
    return reading;
}

}  // namespace vaskel
