#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vaskel {

struct PatProgram {
    int program_number = 0;
    int pid = 0;  // PMT (or NIT for program 0)
};

struct PmtStream {
    int pid = 0;
    int stream_type = 0;
};

// The first service of an SDT for the actual transport stream, with its names decoded
// from the DVB character tables.
struct ServiceDescription {
    int transport_stream_id = 0;
    int original_network_id = 0;
    int service_id = 0;
    QString name;
    QString provider;
};

struct ProgramMap {
    int program_number = 0;
    int version = 0;
    int pcr_pid = 0;
    std::vector<PmtStream> streams;
};

// Decodes the program tables of one PID (PAT, a PMT or the SDT) with libdvbpsi. Every
// section that arrives whole with a good CRC is announced; a section whose CRC is
// wrong is counted and dropped. The table callbacks run when a new version is read.
class PsiTableReader {
public:
    enum class Kind { Pat, Pmt, Sdt };

    struct Callbacks {
        std::function<void(int table_id)> on_section;
        std::function<void(const std::vector<PatProgram> &)> on_pat;
        std::function<void(const ProgramMap &)> on_pmt;
        std::function<void(const ServiceDescription &service)> on_sdt;
    };

    // `program_number` selects the program of a PMT reader and is unused otherwise.
    PsiTableReader(Kind kind, int program_number, Callbacks callbacks);
    ~PsiTableReader();
    PsiTableReader(const PsiTableReader &) = delete;
    PsiTableReader &operator=(const PsiTableReader &) = delete;

    void push(const std::uint8_t *packet);

    Kind kind() const { return kind_; }
    std::int64_t good_sections() const { return good_sections_; }
    std::int64_t crc_errors() const { return crc_errors_; }

private:
    struct Handles;
    Kind kind_;
    Callbacks callbacks_;
    std::unique_ptr<Handles> handles_;
    std::int64_t good_sections_ = 0;
    std::int64_t crc_errors_ = 0;

    friend struct PsiCallbacks;
};

}  // namespace vaskel
