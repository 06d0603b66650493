/* corvane/n2k.h: the NMEA 2000 decoder of CorvaneComms.
 *
 * A pure library: it holds the table of the PGNs it knows, decodes a
 * message's data bytes into fields, writes them as JSON or as text for
 * people, reassembles fast packets from CAN frames and reads candump lines.
 * It does no I/O, starts no thread and allocates nothing the caller sees:
 * every record it fills belongs to the caller, every name it returns is
 * static text. It does not depend on the link library (corvane/vcomms.h), so
 * it decodes live records, candump logs and stored files alike.
 *
 * Every function may be called from any thread at once, as long as each
 * caller-owned record (a reassembler, an iterator) is used by one thread at
 * a time. Nothing throws.
 *
 * Values are as the network stores them: SI units (rad, m, m/s, K, Pa, s,
 * ratio), positions in degrees, dates in days since 1970-01-01. The text
 * form converts for display (degrees, knots, degrees Celsius, hPa).
 */
#ifndef CORVANE_N2K_H
#define CORVANE_N2K_H

#include <stddef.h>
#include <stdint.h>

#define CVN2K_VERSION_MAJOR 1
#define CVN2K_VERSION_MINOR 1
#define CVN2K_VERSION_PATCH 0

#if defined(_WIN32)
#if defined(CVN2K_BUILDING_LIBRARY)
#define CVN2K_API __declspec(dllexport)
#else
#define CVN2K_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define CVN2K_API __attribute__((visibility("default")))
#else
#define CVN2K_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results. Functions that count return the count (>= 0) or one of these. */
#define CVN2K_OK 0
#define CVN2K_ERR_ARGUMENT (-1)    /* a required pointer is null */
#define CVN2K_ERR_UNKNOWN_PGN (-2) /* the table has no such PGN */
#define CVN2K_ERR_SEQUENCE (-3)    /* a fast-packet frame out of order; the packet is dropped */
#define CVN2K_ERR_SYNTAX (-4)      /* a candump line that is not a CAN frame */

/* ---- The table ---------------------------------------------------------- */

/* What a field holds. */
typedef enum cvn2k_kind {
  CVN2K_KIND_NUMBER = 0,     /* an integer scaled by resolution and offset */
  CVN2K_KIND_LOOKUP = 1,     /* a code with a name from a lookup table */
  CVN2K_KIND_FLAGS = 2,      /* a set of bits, each named by a lookup table */
  CVN2K_KIND_DATE = 3,       /* a number of days since 1970-01-01 */
  CVN2K_KIND_TIME = 4,       /* seconds since midnight (UTC) */
  CVN2K_KIND_STRING = 5,     /* a fixed-width string padded with 0xFF, NUL, '@' or space */
  CVN2K_KIND_STRING_LAU = 6, /* a string led by its length and an encoding byte */
  CVN2K_KIND_BINARY = 7,     /* bytes left undecoded */
  CVN2K_KIND_RESERVED = 8,   /* reserved bits */
  CVN2K_KIND_PGN = 9         /* a PGN number (24 bits) */
} cvn2k_kind;

/* The state of a decoded field. */
typedef enum cvn2k_state {
  CVN2K_STATE_VALID = 0,
  CVN2K_STATE_NOT_AVAILABLE = 1, /* all ones (signed: the largest positive value) */
  CVN2K_STATE_OUT_OF_RANGE = 2,  /* all ones less one: the sender's value was out of range */
  CVN2K_STATE_RESERVED = 3,      /* all ones less two, kept by the standard */
  CVN2K_STATE_MISSING = 4        /* the message ends before the field */
} cvn2k_state;

/* How a message travels on the bus. */
typedef enum cvn2k_transport {
  CVN2K_SINGLE_FRAME = 0, /* at most 8 bytes, one CAN frame */
  CVN2K_FAST_PACKET = 1   /* up to 223 bytes over up to 32 frames */
} cvn2k_transport;

/* Encodings of a CVN2K_KIND_STRING_LAU string. */
#define CVN2K_ENCODING_UTF16LE 0
#define CVN2K_ENCODING_ASCII 1

/* Field flags. */
#define CVN2K_FIELD_SIGNED 0x01u     /* two's complement */
#define CVN2K_FIELD_NO_SPECIAL 0x02u /* all values are values: no not-available code */

/* A field's offset when it follows a field of variable width. */
#define CVN2K_OFFSET_VARIABLE 0xFFFFu

/* One named value of a lookup table; a table ends with a null name. For a
 * CVN2K_KIND_FLAGS field, value is the bit number. */
typedef struct cvn2k_lookup {
  uint32_t value;
  const char* name;
} cvn2k_lookup;

/* One field of a PGN's layout. */
typedef struct cvn2k_field_info {
  const char* id;      /* camelCase, the JSON key */
  const char* name;    /* for people */
  uint16_t bit_offset; /* from the message start, or from the start of the
                          repeating group for a field in it; or CVN2K_OFFSET_VARIABLE */
  uint16_t bit_width;  /* 0 for a CVN2K_KIND_STRING_LAU (its length is in the data) */
  uint8_t kind;        /* cvn2k_kind */
  uint8_t flags;       /* CVN2K_FIELD_... */
  uint16_t reserved_;
  double resolution; /* physical = raw * resolution + offset */
  double offset;
  const char* unit;           /* "" when none: "rad", "m/s", "K", "deg"... */
  const cvn2k_lookup* lookup; /* null unless LOOKUP or FLAGS */
  const char* lookup_name;    /* the lookup table's name, or null */
} cvn2k_field_info;

/* One PGN of the table. A repeating group is the last repeat_fields fields of
 * the layout, repeated as often as the count field says (or as long as the
 * data lasts, when repeat_count_field is -1). */
typedef struct cvn2k_pgn_info {
  uint32_t pgn;
  const char* name;  /* "Vessel Heading" */
  const char* id;    /* "vesselHeading" */
  uint8_t transport; /* cvn2k_transport */
  uint8_t reserved_;
  uint16_t length; /* bytes of the fixed part of the layout (single frame: 8) */
  const cvn2k_field_info* fields;
  uint16_t field_count;
  uint16_t repeat_fields;     /* 0: no repeating group */
  int16_t repeat_count_field; /* index of the count field, or -1 */
  uint16_t reserved2_;
  const char* repeat_id; /* the JSON key of the group's array */
  const char* note;      /* what is left undecoded, or null */
} cvn2k_pgn_info;

/* The table's entry for a PGN, or null. */
CVN2K_API const cvn2k_pgn_info* cvn2k_pgn_info_get(uint32_t pgn);
/* The table in increasing PGN order: entry i (null past the end). */
CVN2K_API const cvn2k_pgn_info* cvn2k_pgn_at(size_t index);
CVN2K_API size_t cvn2k_pgn_count(void);
/* The name of a lookup value, or null. */
CVN2K_API const char* cvn2k_lookup_name(const cvn2k_lookup* table, uint32_t value);
/* Whether a PGN travels as fast packets: the table's word, or for a PGN it
 * does not know the standard's proprietary fast-packet ranges. */
CVN2K_API int cvn2k_is_fast_packet(uint32_t pgn);

/* ---- Decoding ----------------------------------------------------------- */

/* One decoded field. Pointers point into the table (static) or into the
 * caller's data bytes, never into library memory. */
typedef struct cvn2k_field {
  const cvn2k_field_info* info;
  uint8_t state;       /* cvn2k_state */
  uint8_t encoding;    /* strings: CVN2K_ENCODING_... */
  uint16_t repetition; /* 0 outside the repeating group, 1, 2... within it */
  uint32_t reserved_;
  uint64_t raw;         /* the field's bits; signed fields are sign-extended */
  double value;         /* the physical value: raw * resolution + offset; 0 unless VALID */
  const char* name;     /* LOOKUP: the value's name, or null when the table has none */
  const uint8_t* bytes; /* STRING, STRING_LAU, BINARY: the bytes in the data, padding removed */
  size_t size;          /* their count */
} cvn2k_field;

/* Raw value of a signed field. */
#define CVN2K_RAW_SIGNED(f) ((int64_t)(f)->raw)

/* A walk over the fields of one message, in the caller's memory. */
typedef struct cvn2k_iter {
  uint64_t opaque_[6];
} cvn2k_iter;

/* Starts a walk over the fields of a PGN's data. CVN2K_OK or an error. The
 * data must stay in place during the walk. */
CVN2K_API int cvn2k_iter_init(cvn2k_iter* it, uint32_t pgn, const uint8_t* data, size_t length);
/* The next field into *out: 1, or 0 at the end. Fields past the data come
 * with state CVN2K_STATE_MISSING; a repeating group gives only the
 * repetitions the data holds. Reserved fields are given too. */
CVN2K_API int cvn2k_iter_next(cvn2k_iter* it, cvn2k_field* out);

/* Decodes a message's fields into out[0..capacity). Returns the number of
 * fields the message has (more than capacity when out was too small: the
 * first capacity are written), or an error. out may be null with capacity 0. */
CVN2K_API int cvn2k_decode(uint32_t pgn, const uint8_t* data, size_t length, cvn2k_field* out,
                           size_t capacity);

/* ---- Written forms ------------------------------------------------------ */

/* JSON flags. */
#define CVN2K_JSON_FIELDS_ONLY 0x01u /* only the "fields" object: {"sid":46,...} */

/* The message as one line of JSON, without newline:
 *   {"pgn":127250,"name":"Vessel Heading","fields":{"sid":46,"heading":2.3692,
 *    "deviation":null,"variation":-0.0087,"reference":"True"}}
 * Values in the table's units; not available, out of range and reserved
 * values as null; lookups by name (by number when the table has no name);
 * strings as JSON strings; undecoded bytes as hex strings; a repeating group
 * as an array of objects; reserved fields left out. When the message ends
 * early, the fields it lacks are left out and "truncated":true is added.
 * An unknown PGN gives {"pgn":N,"name":null,"fields":null}.
 * Written into buffer[0..size) and always terminated when size > 0; returns
 * the length of the whole form (as snprintf), or an error. */
CVN2K_API int cvn2k_json(uint32_t pgn, const uint8_t* data, size_t length, char* buffer,
                         size_t size, unsigned flags);

/* The message as one line for people, without newline, in display units:
 *   Vessel Heading: sid 46, heading 135.7°, deviation n/a, variation -0.5°, reference True
 * Same buffer rules as cvn2k_json. */
CVN2K_API int cvn2k_text(uint32_t pgn, const uint8_t* data, size_t length, char* buffer,
                         size_t size);

/* One field's value for people (display units, unit shown), as cvn2k_text
 * writes it. Same buffer rules. */
CVN2K_API int cvn2k_field_text(const cvn2k_field* field, char* buffer, size_t size);

/* ---- CAN frames --------------------------------------------------------- */

/* The parts of a 29-bit NMEA 2000 CAN identifier. */
typedef struct cvn2k_can_header {
  uint32_t pgn;
  uint8_t priority;
  uint8_t source;
  uint8_t destination; /* 255 for PGNs sent to all (PDU2) */
  uint8_t reserved_;
} cvn2k_can_header;

CVN2K_API cvn2k_can_header cvn2k_can_id_decode(uint32_t can_id);
/* The identifier of a header; the destination counts only for PDU1 PGNs. */
CVN2K_API uint32_t cvn2k_can_id_encode(const cvn2k_can_header* header);

/* One CAN frame, as read from a candump line. */
typedef struct cvn2k_can_frame {
  double timestamp; /* seconds, or -1 when the line has none */
  uint32_t can_id;  /* without the flag bits */
  uint8_t length;
  uint8_t data[8];
  uint8_t reserved_[3];
} cvn2k_can_frame;

/* Reads one line of candump output: the log form of can-utils
 * "(1609459200.000000) can0 09F11205#2E8C5CFF7FA9FFFC" or the
 * "can0  09F11205   [8]  2E 8C 5C FF 7F A9 FF FC" form, with or without
 * "(timestamp)". Extended identifiers only. CVN2K_OK or CVN2K_ERR_SYNTAX. */
CVN2K_API int cvn2k_candump_parse(const char* line, size_t length, cvn2k_can_frame* frame);

/* ---- Fast packets ------------------------------------------------------- */

#define CVN2K_FAST_PACKET_MAX 223
#define CVN2K_REASSEMBLER_SLOTS 16

/* A reassembly under way; treat as opaque. */
typedef struct cvn2k_fast_packet_slot {
  uint32_t pgn;
  uint32_t age;
  uint8_t source;
  uint8_t sequence;
  uint8_t next_frame;
  uint8_t in_use;
  uint8_t expected;
  uint8_t received;
  uint8_t reserved_[2];
  uint8_t data[CVN2K_FAST_PACKET_MAX + 1];
} cvn2k_fast_packet_slot;

/* The reassembler of one bus: a slot per sender and PGN under way, the
 * oldest reused when all are taken. Caller-owned; one thread at a time. */
typedef struct cvn2k_reassembler {
  uint32_t clock;
  uint32_t reserved_;
  cvn2k_fast_packet_slot slots[CVN2K_REASSEMBLER_SLOTS];
} cvn2k_reassembler;

CVN2K_API void cvn2k_reassembler_init(cvn2k_reassembler* r);

/* Feeds one CAN frame's data (up to 8 bytes) of a PGN from a source.
 * Returns 1 when a message is complete: *data and *length then give it (the
 * frame itself for a single-frame PGN, else the reassembler's copy, valid
 * until the next call); 0 when more frames are needed; CVN2K_ERR_SEQUENCE
 * when a frame does not continue the packet under way (the packet is
 * dropped; a first frame starts a new one); CVN2K_ERR_ARGUMENT. */
CVN2K_API int cvn2k_reassemble(cvn2k_reassembler* r, uint32_t pgn, uint8_t source,
                               const uint8_t* frame, size_t frame_length, const uint8_t** data,
                               size_t* length);

/* ---- Conversion to NMEA 0183 -------------------------------------------- */

/* The sentences a converter writes, as bits of cvn2k_convert_options.sentences. */
typedef enum cvn2k_sentence {
  CVN2K_SENTENCE_RMC = 0,
  CVN2K_SENTENCE_GGA,
  CVN2K_SENTENCE_GLL,
  CVN2K_SENTENCE_VTG,
  CVN2K_SENTENCE_ZDA,
  CVN2K_SENTENCE_GSA,
  CVN2K_SENTENCE_GSV,
  CVN2K_SENTENCE_HDG,
  CVN2K_SENTENCE_HDT,
  CVN2K_SENTENCE_HDM,
  CVN2K_SENTENCE_ROT,
  CVN2K_SENTENCE_RSA,
  CVN2K_SENTENCE_DPT,
  CVN2K_SENTENCE_DBT,
  CVN2K_SENTENCE_VHW,
  CVN2K_SENTENCE_VLW,
  CVN2K_SENTENCE_MTW,
  CVN2K_SENTENCE_MWV,
  CVN2K_SENTENCE_MWD,
  CVN2K_SENTENCE_XDR,
  CVN2K_SENTENCE_XTE,
  CVN2K_SENTENCE_RMB,
  CVN2K_SENTENCE_COUNT
} cvn2k_sentence;

#define CVN2K_SENTENCE_BIT(s) (1u << (s))
#define CVN2K_SENTENCES_ALL ((1u << CVN2K_SENTENCE_COUNT) - 1u)

/* How a converter works. Start from cvn2k_convert_options_default. */
typedef struct cvn2k_convert_options {
  double max_age;       /* seconds a value counts as fresh; default 3 */
  double rate;          /* at most this many of each sentence per second; 0 (default): one
                           for each message that makes it */
  uint32_t sentences;   /* CVN2K_SENTENCE_BIT(...) of the sentences wanted; default all */
  char talker_gnss[3];  /* "GP": RMC, GGA, GLL, VTG, ZDA, GSA, GSV */
  char talker_other[3]; /* "II": the rest */
  char talker_ais[3];   /* "AI": AIS */
  uint8_t reserved_[7];
} cvn2k_convert_options;

/* A converter's state: the latest value of each quantity with the time it
 * came, the source chosen for each PGN and when each sentence was last
 * written. Caller-owned and opaque; one thread at a time. */
typedef struct cvn2k_converter {
  uint64_t opaque_[256];
} cvn2k_converter;

#define CVN2K_ERR_BUFFER (-5) /* the buffer holds not all the sentences */

CVN2K_API void cvn2k_convert_options_default(cvn2k_convert_options* options);
/* Starts a converter with options (null: the defaults). CVN2K_OK or an error. */
CVN2K_API int cvn2k_converter_init(cvn2k_converter* converter,
                                   const cvn2k_convert_options* options);
/* Takes a PGN only from `source` (0-253), or from the first source seen
 * when source is -1 (the default). CVN2K_OK or CVN2K_ERR_ARGUMENT (also when
 * the converter has no room for more PGNs). */
CVN2K_API int cvn2k_converter_set_source(cvn2k_converter* converter, uint32_t pgn, int source);
/* The source the converter takes a PGN from, or -1 when none yet. A source
 * not chosen by cvn2k_converter_set_source gives way to another when it has
 * been silent for longer than max_age. */
CVN2K_API int cvn2k_converter_source(const cvn2k_converter* converter, uint32_t pgn);
/* Whether the converter makes sentences from a PGN. */
CVN2K_API int cvn2k_convert_uses(uint32_t pgn);

/* Takes one message that came at `now` (seconds, any steady clock the
 * caller keeps; the library reads none) and writes the sentences it makes,
 * each ending in CR LF, into buffer[0..size), unterminated. Returns the bytes
 * written (0: no sentence: the PGN has none, the source is not the chosen
 * one, the rate held it back, or its main value is not available), or
 * CVN2K_ERR_BUFFER when not all fitted (the whole sentences that fitted
 * are in the buffer, and the count of their bytes is in *written when
 * written is not null), or CVN2K_ERR_ARGUMENT. 1024 bytes hold what any
 * one message makes. */
CVN2K_API int cvn2k_convert(cvn2k_converter* converter, double now, uint32_t pgn, uint8_t source,
                            const uint8_t* data, size_t length, char* buffer, size_t size,
                            size_t* written);

/* The three-letter name of a sentence ("RMC"), or null. */
CVN2K_API const char* cvn2k_sentence_name(int sentence);
/* The sentence of a name, in any case, or -1. */
CVN2K_API int cvn2k_sentence_from_name(const char* name);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_N2K_H */
