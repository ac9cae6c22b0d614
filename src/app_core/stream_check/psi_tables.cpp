/*
 * Decodes the PSI tables of one PID (PAT, a PMT or the SDT) with libdvbpsi and hands the results
 * to the owner's callbacks as plain structs. Each packet goes to two library handles. One is a
 * bare section decoder that counts every complete section and announces its table id. The other
 * runs the table decoder chosen by the kind. PsiCallbacks bridges the library's C callbacks to the
 * reader: it finds the reader through each handle's p_sys or the attach data pointer. The
 * constructor attaches by kind and the destructor detaches by the same kind before deleting both
 * handles.
 */
#include "app_core/stream_check/psi_tables.h"
#include "app_core/stream_check/dvb_text.h"
#include "app_core/stream_check/ts_packet.h"

#include <cstring>

extern "C" {
#include <dvbpsi/dvbpsi.h>
// The order matters: the table headers use types of the ones before them.
#include <dvbpsi/demux.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/dr_48.h>
#include <dvbpsi/pat.h>
#include <dvbpsi/pmt.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/sdt.h>
}

namespace vaskel {

// Two libdvbpsi handles per PID: one with the library's table decoder for the
// content, one with a plain section decoder that sees every section (the table
// decoders report a table only when its version changes). Sections with a bad CRC
// never reach either; libdvbpsi reports them through its message callback.
struct PsiTableReader::Handles {
    // Carries the table decoder chosen by the kind; it is attached in the constructor and detached
    // in the destructor before dvbpsi_delete.
    dvbpsi_t *tables = nullptr;
    // Carries a decoder built by hand, so the destructor frees it itself before deleting the
    // handle.
    dvbpsi_t *sections = nullptr;
    int program_number = 0;
};

struct PsiCallbacks {
    // The constructor sets p_sys to the reader right after each dvbpsi_new, so a callback from
    // either handle finds its reader here.
    static PsiTableReader *reader(dvbpsi_t *handle)
    {
        return static_cast<PsiTableReader *>(handle->p_sys);
    }

    static void section_message(dvbpsi_t *handle, const dvbpsi_msg_level_t level,
                                const char *message)
    {
        // Only the section handle logs at error level. An error is counted as a CRC error by the
        // word "CRC" in its text, so this count depends on the library's message wording.
        if (level == DVBPSI_MSG_ERROR && std::strstr(message, "CRC"))
            ++reader(handle)->crc_errors_;
    }

    // The table handle is created silent, so a bad section is counted once, through the section
    // handle, even though both handles see it.
    static void quiet(dvbpsi_t *, const dvbpsi_msg_level_t, const char *) {}

    // Receives a chain of complete sections linked by p_next. Each section counts as good and is
    // announced by its table id. The whole chain is then freed here, because the decoder hands it
    // over.
    static void gather(dvbpsi_t *handle, dvbpsi_psi_section_t *section)
    {
        PsiTableReader *self = reader(handle);
        for (dvbpsi_psi_section_t *s = section; s; s = s->p_next) {
            ++self->good_sections_;
            if (self->callbacks_.on_section)
                self->callbacks_.on_section(s->i_table_id);
        }
        dvbpsi_DeletePSISections(section);
    }

    static void pat(void *data, dvbpsi_pat_t *table)
    {
        auto *self = static_cast<PsiTableReader *>(data);
        // The programs are copied out before dvbpsi_pat_delete frees the table, so the callback
        // never touches library memory.
        std::vector<PatProgram> programs;
        for (dvbpsi_pat_program_t *p = table->p_first_program; p; p = p->p_next)
            programs.push_back({p->i_number, p->i_pid});
        dvbpsi_pat_delete(table);
        if (self->callbacks_.on_pat)
            self->callbacks_.on_pat(programs);
    }

    static void pmt(void *data, dvbpsi_pmt_t *table)
    {
        auto *self = static_cast<PsiTableReader *>(data);
        // As with the PAT, the map is filled before the table is deleted. The version is kept so
        // the owner can tell one table version from the next.
        ProgramMap map;
        map.program_number = table->i_program_number;
        map.version = table->i_version;
        map.pcr_pid = table->i_pcr_pid;
        for (dvbpsi_pmt_es_t *es = table->p_first_es; es; es = es->p_next)
            map.streams.push_back({es->i_pid, es->i_type});
        dvbpsi_pmt_delete(table);
        if (self->callbacks_.on_pmt)
            self->callbacks_.on_pmt(map);
    }

    static void sdt(void *data, dvbpsi_sdt_t *table)
    {
        auto *self = static_cast<PsiTableReader *>(data);
        ServiceDescription service;
        service.transport_stream_id = table->i_extension;
        service.original_network_id = table->i_network_id;
        // Only the first service of the SDT is read. The transport stream id is the table's
        // extension field.
        if (dvbpsi_sdt_service_t *first = table->p_first_service) {
            service.service_id = first->i_service_id;
            for (dvbpsi_descriptor_t *d = first->p_first_descriptor; d; d = d->p_next) {
                // Only the service descriptor is decoded. The first one that decodes gives both
                // names and ends the search; services after the first are never looked at.
                if (d->i_tag != 0x48)
                    continue;
                if (dvbpsi_service_dr_t *decoded = dvbpsi_DecodeServiceDr(d)) {
                    service.name =
                        dvb_text(decoded->i_service_name, decoded->i_service_name_length);
                    service.provider = dvb_text(decoded->i_service_provider_name,
                                                decoded->i_service_provider_name_length);
                    break;
                }
            }
        }
        dvbpsi_sdt_delete(table);
        if (self->callbacks_.on_sdt)
            self->callbacks_.on_sdt(service);
    }

    // The demux calls this for each new table id and extension it meets on the PID. Only table
    // 0x42 gets an SDT decoder, so the other tables on the PID produce no callback.
    static void new_subtable(dvbpsi_t *handle, uint8_t table_id, uint16_t extension, void *data)
    {
        if (table_id == 0x42)  // SDT of the actual transport stream
            dvbpsi_sdt_attach(handle, table_id, extension, &PsiCallbacks::sdt, data);
    }
};

PsiTableReader::PsiTableReader(Kind kind, int program_number, Callbacks callbacks)
    : kind_(kind), callbacks_(std::move(callbacks)), handles_(std::make_unique<Handles>())
{
    handles_->program_number = program_number;
    // The section handle logs errors so that CRC failures reach section_message. Its decoder, with
    // gather as callback, sees every section whether or not the version changed.
    handles_->sections = dvbpsi_new(&PsiCallbacks::section_message, DVBPSI_MSG_ERROR);
    handles_->sections->p_sys = this;
    handles_->sections->p_decoder = static_cast<dvbpsi_decoder_t *>(
        dvbpsi_decoder_new(&PsiCallbacks::gather, 4096, true, sizeof(dvbpsi_decoder_t)));

    handles_->tables = dvbpsi_new(&PsiCallbacks::quiet, DVBPSI_MSG_NONE);
    handles_->tables->p_sys = this;
    switch (kind_) {
    case Kind::Pat:
        dvbpsi_pat_attach(handles_->tables, &PsiCallbacks::pat, this);
        break;
    case Kind::Pmt:
        dvbpsi_pmt_attach(handles_->tables, uint16_t(program_number), &PsiCallbacks::pmt, this);
        break;
    case Kind::Sdt:
        dvbpsi_AttachDemux(handles_->tables, &PsiCallbacks::new_subtable, this);
        break;
    }
}

// Detaching must match the attach made for the same kind, and it has to happen before the handle
// is deleted.
PsiTableReader::~PsiTableReader()
{
    switch (kind_) {
    case Kind::Pat:
        dvbpsi_pat_detach(handles_->tables);
        break;
    case Kind::Pmt:
        dvbpsi_pmt_detach(handles_->tables);
        break;
    case Kind::Sdt:
        dvbpsi_DetachDemux(handles_->tables);
        break;
    }
    dvbpsi_delete(handles_->tables);
    dvbpsi_decoder_delete(handles_->sections->p_decoder);
    // The pointer is cleared after the decoder is freed, so dvbpsi_delete is not left holding a
    // freed decoder.
    handles_->sections->p_decoder = nullptr;
    dvbpsi_delete(handles_->sections);
}

void PsiTableReader::push(const std::uint8_t *packet)
{
    // libdvbpsi takes a writable packet.
    std::uint8_t copy[ts::kPacketSize];
    // The sync byte is forced so libdvbpsi's own sync check does not drop the packet; damaged sync
    // bytes are counted elsewhere.
    std::memcpy(copy, packet, sizeof copy);
    copy[0] = ts::kSyncByte;  // a damaged sync byte is reported apart
    dvbpsi_packet_push(handles_->sections, copy);
    // The copy is refreshed before the second push, so anything the first handle wrote into it
    // cannot reach the table handle.
    std::memcpy(copy, packet, sizeof copy);
    copy[0] = ts::kSyncByte;
    dvbpsi_packet_push(handles_->tables, copy);
}

}  // namespace vaskel
