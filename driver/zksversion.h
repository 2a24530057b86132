// The driver's version, in a header of its own: zks-sim names it in its
// --version without linking the component.
#pragma once

namespace zks {

inline constexpr char DriverVersion[] = "0.11.0.0";

} // namespace zks
