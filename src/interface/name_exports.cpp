// The name exports: readable names of data types, of UART and CAN baud rate
// codes and of model identifiers, as pointers to static text.
#include "command/data_type_table.h"
#include "corvane/vcomms.h"
#include "interface/entry.h"
#include "names/code_names.h"

using corvane::Guarded;
using corvane::LookupCodeName;

// The code and the style pass through unchanged: neither is checked here, so how an unknown value
// is answered rests with LookupCodeName. The empty text is what Guarded gets as its fallback.
VCOMMS_API const char* VCOMMS_CALL VCommsDecode_GetUARTBaudCodeName(int32_t code, int32_t style) {
  return Guarded<const char*>(
      "", [&] { return LookupCodeName(corvane::kUartBaudCodeTable, code, style); });
}

VCOMMS_API const char* VCOMMS_CALL VCommsDecode_GetCANBaudCodeName(int32_t code, int32_t style) {
  return Guarded<const char*>(
      "", [&] { return LookupCodeName(corvane::kCanBaudCodeTable, code, style); });
}

VCOMMS_API const char* VCOMMS_CALL VCommsDecode_GetModelIDName(int32_t code, int32_t style) {
  return Guarded<const char*>("",
                              [&] { return LookupCodeName(corvane::kModelIdTable, code, style); });
}

extern "C" VCOMMS_API const char* VCOMMS_CALL VCommsDecode_GetDataTypeName(uint32_t dataTypeId,
                                                                           uint32_t /*style*/) {
  // Static storage keeps this text valid after the return. It serves both as Guarded's fallback
  // and as the answer to a failed lookup.
  static const char kNotFound[] = "Datatype Not Found";
  return corvane::Guarded<const char*>(kNotFound, [&]() -> const char* {
    // The row is a local that ends with the lambda, so its name must point to text held elsewhere.
    corvane::DataTypeDescriptor row;
    if (corvane::FindDataType(dataTypeId, row) != RC_OK) return kNotFound;
    return row.name;
  });
}
