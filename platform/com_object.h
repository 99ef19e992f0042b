// Result codes, interface ids and the two object interfaces (counted object, byte stream) that the
// XML layer hands across: the stand-in for the component-object model the system was written on.
#pragma once

#include <cstdint>

namespace orvel::platform {

using HRESULT = int32_t;

constexpr HRESULT S_OK                 = 0;
constexpr HRESULT S_FALSE              = 1;
constexpr HRESULT E_NOTIMPL            = int32_t(0x80004001u);
constexpr HRESULT E_NOINTERFACE        = int32_t(0x80004002u);
constexpr HRESULT E_POINTER            = int32_t(0x80004003u);
constexpr HRESULT E_FAIL               = int32_t(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY        = int32_t(0x8007000Eu);
constexpr HRESULT E_INVALIDARG         = int32_t(0x80070057u);
constexpr HRESULT STG_E_INVALIDPOINTER = int32_t(0x80030009u);
constexpr HRESULT STG_E_CANTSAVE       = int32_t(0x80030103u);

inline bool succeeded(HRESULT hr) { return hr >= 0; }

// A 128-bit interface or class id, laid out as its textual form groups it.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t  data4[8];
    bool operator==(const Guid&) const = default;
};

constexpr Guid IID_IUnknown         = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr Guid IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE,
                                        {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3A}};

// A reference-counted object that can be asked for its other interfaces.
class UnknownI {
public:
    static constexpr Guid iid = IID_IUnknown;

    virtual HRESULT  QueryInterface(const Guid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~UnknownI() = default;
};

// A sequential byte stream: Read gives S_OK with the count read (0 at the end), or S_FALSE when
// the stream has nothing to give; Write gives S_OK with the count accepted.
class SequentialStreamI : public UnknownI {
public:
    static constexpr Guid iid = IID_ISequentialStream;

    virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read_out) = 0;
    virtual HRESULT Write(const void* buffer, uint32_t count, uint32_t* written_out) = 0;

protected:
    ~SequentialStreamI() = default;
};

}  // namespace orvel::platform
