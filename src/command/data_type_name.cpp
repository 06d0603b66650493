// The data type name export. It lives apart from the table itself so that
// programs which link the table statically (the gateway simulator, and the
// tools built with it) take no copy of an export along with it.
#include "command/data_type_table.h"
#include "interface/entry.h"

extern "C" VCOMMS_API const char* VCOMMS_CALL VCommsDecode_GetDataTypeName(uint32_t dataTypeId,
                                                                           uint32_t /*style*/) {
  static const char kNotFound[] = "Datatype Not Found";
  return corvane::Guarded<const char*>(kNotFound, [&]() -> const char* {
    corvane::DataTypeDescriptor row;
    if (corvane::FindDataType(dataTypeId, row) != RC_OK) return kNotFound;
    return row.name;
  });
}
