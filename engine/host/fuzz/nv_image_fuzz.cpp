// Fuzz target: loading "nvqgps.dat" contents and reading every record.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/host/nv_image.h"
#include "engine/host/nv_records.h"
#include "engine/host/nv_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NvImage nv;
    // A short input is also tried as the start of a whole image.
    std::vector<uint8_t> bytes(data, data + size);
    // The raw length goes in first, so the loader's handling of short and overlong contents is
    // exercised before any padding.
    Nv_Load_From_Bytes(&nv, bytes.data(), bytes.size());
    // Zeros fill a short input up to the full image size. The getters run after this second load,
    // so for such an input they work on the padded image.
    if (size < nvl::kImageSize) {
        bytes.resize(nvl::kImageSize, 0);
        Nv_Load_From_Bytes(&nv, bytes.data(), bytes.size());
    }
    Nv_Apply_Clear_Requests(&nv);
    double d5[5];
    Nv_Get_User_Datum(&nv, d5);
    Nv_Get_Pos_LLH(&nv, nullptr, nullptr, nullptr, nullptr, nullptr);
    NvLastFix lf;
    Nv_Get_Last_Fix(&nv, &lf);
    // Both ends are included, which gives 19 PRNs.
    for (uint8_t prn = 120; prn <= 138; ++prn) {
        NvSbasGeo g;
        Nv_Get_Sbas_Geo(&nv, prn, &g);
    }
    NvFixTime ft;
    Nv_Get_Fix_Time(&nv, &ft);
    NvSvList sl;
    Nv_Get_SV_List(&nv, &sl);
    IonoParams io;
    Nv_Get_Iono(&nv, &io);
    UtcParams utc;
    Nv_Get_UTC_Param(&nv, &utc);
    // SV numbers count from 1, so the loop runs to 32 inclusive. Return values and outputs are
    // dropped; the reads themselves are what is exercised.
    for (int sv = 1; sv <= 32; ++sv) {
        RawEphRecord e;
        RawAlmRecord a;
        double r, f1, f0;
        uint32_t t;
        Nv_Get_Eph(&nv, sv, &e);
        Nv_Get_Eph_Clock(&nv, sv, &r, &f1, &f0);
        Nv_Get_Alm(&nv, sv, &a);
        Nv_Get_Long_Eph_Time(&nv, sv, &t);
    }
    NvFixRate fr;
    Nv_Check_Fix_Rate(&nv, 1000, &fr);
    NvSettings s;
    const NvSettingsDefaults d{0, 0, 0, 0};
    Nv_Check_Settings(&nv, &d, &s);
    return 0;
}
