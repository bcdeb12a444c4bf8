#include "platform/desktop/DesktopJSCValue.h"

#include <jsc/jsc.h>

#include <cmath>
#include <string>
#include <unordered_set>

#include "platform/SystemLog.h"

namespace pendra::desktop {

namespace {

constexpr double kMaxSafeInteger = 9007199254740992.0;  // 2^53

Value numberValue(double number) {
    if (std::isfinite(number) && std::trunc(number) == number &&
        std::fabs(number) <= kMaxSafeInteger) {
        return Value(static_cast<std::int64_t>(number));
    }
    return Value(number);
}

std::string stringOf(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

class Converter {
public:
    Value convert(JSCValue* value, int depth) {
        // Holes and nulls count too: a sparse array may claim billions of them.
        if (++count_ > kMaxScriptValueCount) {
            tooMany_ = true;
            return Value();
        }
        if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return Value();
        if (jsc_value_is_boolean(value)) return Value(jsc_value_to_boolean(value) != FALSE);
        if (jsc_value_is_number(value)) return numberValue(jsc_value_to_double(value));
        if (jsc_value_is_string(value)) return Value(stringOf(value));
        if (!jsc_value_is_object(value) || jsc_value_is_function(value)) return Value();
        if (depth >= kMaxScriptValueDepth) {
            tooDeep_ = true;
            return Value();
        }
        if (jsc_value_is_array_buffer(value) || jsc_value_is_typed_array(value)) {
            return Value(Dictionary());
        }
        const bool isArray = jsc_value_is_array(value);
        // A value inside itself: its wrapper is the same object while an ancestor holds it.
        if (!ancestors_.insert(value).second) {
            cyclic_ = true;
            return Value();
        }
        Value result = isArray ? array(value, depth) : object(value, depth);
        ancestors_.erase(value);
        return result;
    }

    void logCutOff() const {
        if (tooDeep_) {
            platform::systemLog().write("A script value nested deeper than " +
                                        std::to_string(kMaxScriptValueDepth) +
                                        " levels was cut off there; the deeper values are null.");
        }
        if (cyclic_) {
            platform::systemLog().write(
                "A script value that contains itself was cut off there; the inner copy is null.");
        }
        if (tooMany_) {
            platform::systemLog().write("A script value holding more than " +
                                        std::to_string(kMaxScriptValueCount) +
                                        " values was cut off; the values past that are null.");
        }
    }

private:
    Value array(JSCValue* value, int depth) {
        JSCValue* lengthValue = jsc_value_object_get_property(value, "length");
        const double length = lengthValue ? jsc_value_to_double(lengthValue) : 0;
        if (lengthValue) g_object_unref(lengthValue);
        Array items;
        for (guint index = 0; index < length; ++index) {
            JSCValue* item = jsc_value_object_get_property_at_index(value, index);
            Value converted = convert(item, depth + 1);
            if (item) g_object_unref(item);
            if (tooMany_) break;
            items.push_back(std::move(converted));
        }
        return Value(std::move(items));
    }

    Value date(JSCValue* value) {
        JSCValue* time = jsc_value_object_invoke_method(value, "getTime", G_TYPE_NONE);
        const double milliseconds = time ? jsc_value_to_double(time) : NAN;
        if (time) g_object_unref(time);
        if (!std::isfinite(milliseconds)) return Value();
        return Value(Date{milliseconds / 1000.0});
    }

    Value object(JSCValue* value, int depth) {
        Dictionary members;
        gchar** names = jsc_value_object_enumerate_properties(value);
        // Dates have no enumerable members; the costly class test runs only for such objects.
        if ((!names || !*names) && jsc_value_object_is_instance_of(value, "Date")) {
            g_strfreev(names);
            return date(value);
        }
        for (gchar** name = names; name && *name; ++name) {
            JSCValue* member = jsc_value_object_get_property(value, *name);
            Value converted = convert(member, depth + 1);
            if (member) g_object_unref(member);
            if (tooMany_) break;
            members.set(*name, std::move(converted));
        }
        g_strfreev(names);
        return Value(std::move(members));
    }

    std::unordered_set<JSCValue*> ancestors_;
    std::size_t count_ = 0;
    bool cyclic_ = false;
    bool tooDeep_ = false;
    bool tooMany_ = false;
};

}  // namespace

Value valueFromJSCValue(JSCValue* value) {
    Converter converter;
    Value result = converter.convert(value, 0);
    // A getter or proxy that threw leaves its exception behind; it must not leak into the
    // next use of the context.
    if (value) jsc_context_clear_exception(jsc_value_get_context(value));
    converter.logCutOff();
    return result;
}

}  // namespace pendra::desktop
