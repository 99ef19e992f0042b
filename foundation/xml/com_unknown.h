// Reference counting and interface lookup for an object that offers one interface.
#pragma once

#include "platform/com_object.h"

namespace orvel {

// I is an interface derived from platform::UnknownI with a static `iid`. The count is not
// interlocked: such an object is used by one thread. The release that reaches 0 deletes it.
template <class I>
class ComUnknown : public I {
public:
    platform::HRESULT QueryInterface(const platform::Guid& iid, void** out) override
    {
        if (out == nullptr) return platform::E_INVALIDARG;
        if (iid == platform::IID_IUnknown || iid == I::iid) {
            AddRef();
            *out = static_cast<I*>(this);
            return platform::S_OK;
        }
        *out = nullptr;
        return platform::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    virtual ~ComUnknown() = default;

private:
    uint32_t refs_ = 1;
};

}  // namespace orvel
