// The audio equaliser chain on real graphs: the order of the finished path, bands that could not
// all be built, a tap that cannot be put in or moved (the audio must still be heard), and the
// arrays of SetEQParam read no further than their count.
#include <sys/mman.h>
#include <unistd.h>

#include "PlayerFixture.h"

namespace {

using namespace zp::test;

class EQChainTest : public PlayerFixture {};

// The graph names the second and later bands "Param EQ 0001" and so on.
bool IsBand(const std::u16string& name) { return name.rfind(u"Param EQ", 0) == 0; }

// Every band filter in the graph, on the path or not.
std::vector<CComPtr<IBaseFilter>> Bands(IGraphBuilder* pGraph) {
    std::vector<CComPtr<IBaseFilter>> bands;
    CComPtr<IEnumFilters> pEnum;
    if (FAILED(pGraph->EnumFilters(&pEnum))) return bands;
    CComPtr<IBaseFilter> pFilter;
    while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
        FILTER_INFO info{};
        pFilter->QueryFilterInfo(&info);
        if (info.pGraph) info.pGraph->Release();
        if (IsBand(info.achName)) bands.push_back(pFilter);
        pFilter = nullptr;
    }
    return bands;
}

// Takes the tap out from in front of the renderer and puts it between the decoder and band 1,
// as a graph that already held it elsewhere would have it.
void MoveTapToTheFront(IGraphBuilder* pGraph, IBaseFilter* pTap) {
    CComPtr<IBaseFilter> pRenderer;
    ASSERT_EQ(S_OK, FindRenderer(pGraph, &MEDIATYPE_Audio, &pRenderer));
    CComPtr<IPin> pRendererIn, pTapIn, pTapOut, pBand10Out;
    ASSERT_EQ(S_OK, GetPin(pRenderer, PINDIR_INPUT, 0, &pRendererIn));
    ASSERT_EQ(S_OK, GetPin(pTap, PINDIR_INPUT, 0, &pTapIn));
    ASSERT_EQ(S_OK, GetPin(pTap, PINDIR_OUTPUT, 0, &pTapOut));
    ASSERT_EQ(S_OK, pTapIn->ConnectedTo(&pBand10Out));
    std::vector<std::u16string> before = AudioPath(pGraph);
    ASSERT_GE(before.size(), 13u) << Join(before);
    for (IPin* p : {pTapIn.p, pTapOut.p, pRendererIn.p, pBand10Out.p}) pGraph->Disconnect(p);
    ASSERT_EQ(S_OK, pGraph->ConnectDirect(pBand10Out, pRendererIn, nullptr));
    // Walk up from the renderer to band 1.
    CComPtr<IPin> pBandIn = pRendererIn, pFeed;
    for (int i = 0; i < 11; ++i) {
        pFeed = nullptr;
        ASSERT_EQ(S_OK, pBandIn->ConnectedTo(&pFeed));
        if (i == 10) break;
        PIN_INFO info{};
        pFeed->QueryPinInfo(&info);
        CComPtr<IBaseFilter> pBand;
        pBand.Attach(info.pFilter);
        pBandIn = nullptr;
        ASSERT_EQ(S_OK, GetPin(pBand, PINDIR_INPUT, 0, &pBandIn));
    }
    pGraph->Disconnect(pFeed);
    pGraph->Disconnect(pBandIn);
    ASSERT_EQ(S_OK, pGraph->Connect(pFeed, pTapIn));
    ASSERT_EQ(S_OK, pGraph->Connect(pTapOut, pBandIn));
    std::vector<std::u16string> after = AudioPath(pGraph);
    ASSERT_TRUE(IsBand(after.at(1))) << Join(after);
}

TEST_F(EQChainTest, ATapAlreadyInTheGraphEndsWhereAnInsertedOneDoes) {
    ASSERT_EQ(S_OK, m_player.Open(Wide(MediaClip(ToneSpec())), 2));
    const std::vector<std::u16string> fresh = AudioPath(m_player.m_pGraph);
    ASSERT_GE(fresh.size(), 13u) << Join(fresh);
    EXPECT_EQ(u"Zorbel Audio EQ Filter", fresh[1]) << Join(fresh);
    for (size_t i = 2; i < 12; ++i) EXPECT_TRUE(IsBand(fresh[i])) << Join(fresh);

    CComPtr<IBaseFilter> pTap;
    ASSERT_EQ(S_OK, FindFilter(m_player.m_pGraph, CLSID_ZorbelAudioEQFilter, &pTap));
    ASSERT_TRUE(pTap);
    MoveTapToTheFront(m_player.m_pGraph, pTap);
    m_player.m_pSampleTap = nullptr;
    EXPECT_EQ(S_OK, m_player.InsertEQFilter());
    EXPECT_EQ(Join(fresh), Join(AudioPath(m_player.m_pGraph)));
    EXPECT_TRUE(m_player.m_pSampleTap);
    EXPECT_GT(PlayedRms(0.5), 3000.0);
}

// Bands 1 to 4 are made, the fifth wrapper cannot be: the chain is given up for the direct path.
TEST_F(EQChainTest, BandFiveFailingLeavesFourBandsAsideAndTheAudioPlaying) {
    const std::optional<zp::com::ClassEntry> wrapper = zp::com::FindClass(CLSID_DMOWrapperFilter);
    ASSERT_TRUE(wrapper);
    int made = 0;
    ClassSwap swap(CLSID_DMOWrapperFilter, [&](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
        if (++made > 4) return REGDB_E_CLASSNOTREG;
        return wrapper->factory(outer, riid, ppv);
    });
    ASSERT_EQ(S_OK, m_player.Open(Wide(MediaClip(ToneSpec())), 2));
    EXPECT_EQ(5, made);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(m_player.m_pParamEq[i]) << "band " << i + 1;
    for (int i = 4; i < 10; ++i) EXPECT_FALSE(m_player.m_pParamEq[i]) << "band " << i + 1;

    // Nothing of the four bands is on the path, not even half a connection.
    const std::vector<std::u16string> path = AudioPath(m_player.m_pGraph);
    for (const auto& name : path) EXPECT_FALSE(IsBand(name)) << Join(path);
    EXPECT_EQ(u"Zorbel Audio EQ Filter", path.at(1)) << Join(path);
    // The four bands stay in the graph off the path, linked only to one another: band 1's input
    // holds no half of its old connection.
    const auto bands = Bands(m_player.m_pGraph);
    EXPECT_EQ(4u, bands.size());
    int unlinkedInputs = 0;
    for (const auto& pBand : bands) {
        for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
            CComPtr<IPin> pPin, pOther, pBack;
            ASSERT_EQ(S_OK, GetPin(pBand, dir, 0, &pPin));
            if (pPin->ConnectedTo(&pOther) != S_OK) {
                unlinkedInputs += dir == PINDIR_INPUT;
                continue;
            }
            ASSERT_EQ(S_OK, pOther->ConnectedTo(&pBack)) << "half a connection";
            EXPECT_EQ(pPin.p, pBack.p);
            PIN_INFO info{};
            pOther->QueryPinInfo(&info);
            FILTER_INFO finfo{};
            info.pFilter->QueryFilterInfo(&finfo);
            if (finfo.pGraph) finfo.pGraph->Release();
            info.pFilter->Release();
            EXPECT_TRUE(IsBand(finfo.achName)) << "a band is linked to the path";
        }
    }
    EXPECT_EQ(1, unlinkedInputs);

    float centres[10] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
    float gains[10] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20};
    EXPECT_EQ(0, m_player.SetEQParam(centres, gains, 10));
    for (int i = 0; i < 4; ++i) {
        DSFXParamEq band{};
        ASSERT_EQ(S_OK, m_player.m_pParamEq[i]->GetAllParameters(&band));
        EXPECT_FLOAT_EQ(centres[i], band.fCenter) << "band " << i + 1;
        EXPECT_FLOAT_EQ(gains[i] * 0.5f, band.fGain) << "band " << i + 1;
    }
    EXPECT_GT(PlayedRms(0.5), 3000.0);
}

// A tap that fails after the renderer's input was taken: the upstream pin is put back and the
// tone is heard, without a sample tap.
TEST_F(EQChainTest, ATapThatCannotBePutInOrMovedLeavesTheAudioPlaying) {
    struct Row {
        const char* what;
        bool bRegistered;   // the tap's class exists (as the stand-in)
        bool bAnswersTap;   // it answers the sample tap interface
        bool bRefuses;      // it refuses every connection
        bool bMove;         // it is in the graph already and must be moved
    } rows[] = {
        {"class not registered", false, true, false, false},
        {"no sample tap interface", true, false, false, false},
        {"connection refused on insertion", true, true, true, false},
        {"connection refused on the move", true, true, true, true},
    };
    const std::string tone = MediaClip(ToneSpec());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CStandInTap::s_bAnswersTap = r.bAnswersTap;
        CStandInTap::s_bRefuse = r.bRefuses && !r.bMove;
        {
            ClassSwap swap(CLSID_ZorbelAudioEQFilter, r.bRegistered ? zp::com::Factory(CStandInTap::Create) : nullptr);
            ASSERT_EQ(S_OK, m_player.Open(Wide(tone), 2));
            if (r.bMove) {
                CComPtr<IBaseFilter> pTap;
                ASSERT_EQ(S_OK, FindFilter(m_player.m_pGraph, CLSID_ZorbelAudioEQFilter, &pTap));
                ASSERT_TRUE(pTap);
                MoveTapToTheFront(m_player.m_pGraph, pTap);
                CStandInTap::s_bRefuse = true;
                m_player.m_pSampleTap = nullptr;
                EXPECT_TRUE(FAILED(m_player.InsertEQFilter()));
            }
        }
        CStandInTap::s_bRefuse = false;
        CStandInTap::s_bAnswersTap = true;
        EXPECT_FALSE(m_player.m_pSampleTap);
        const std::vector<std::u16string> path = AudioPath(m_player.m_pGraph);
        ASSERT_GE(path.size(), 12u) << Join(path);
        for (size_t i = 1; i < 11; ++i) EXPECT_TRUE(IsBand(path[i])) << Join(path);
        for (const auto& name : path) EXPECT_NE(u"(cut)", name) << Join(path);
        for (const auto& name : path) EXPECT_NE(u"Zorbel Audio EQ Filter", name) << Join(path);
        EXPECT_EQ(E_FAIL, m_player.SetSampleCallback(nullptr, nullptr));
        EXPECT_GT(PlayedRms(0.5), 3000.0);
    }
}

// Two arrays of exactly `count` floats ending at a page that cannot be read: a read past the count
// ends the test program.
class GuardedArrays {
public:
    explicit GuardedArrays(int count) : m_count(count) {
        m_page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        for (auto& block : m_blocks) {
            block = static_cast<char*>(mmap(nullptr, 2 * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
            if (block != MAP_FAILED) mprotect(block + m_page, m_page, PROT_NONE);
        }
    }
    ~GuardedArrays() {
        for (auto* block : m_blocks)
            if (block != MAP_FAILED) munmap(block, 2 * m_page);
    }
    bool Ok() const { return m_blocks[0] != MAP_FAILED && m_blocks[1] != MAP_FAILED; }
    float* Array(int which) {
        return reinterpret_cast<float*>(m_blocks[which] + m_page - sizeof(float) * static_cast<size_t>(m_count));
    }

private:
    int m_count;
    size_t m_page = 0;
    char* m_blocks[2] = {static_cast<char*>(MAP_FAILED), static_cast<char*>(MAP_FAILED)};
};

TEST_F(EQChainTest, SetEQParamReadsNoFurtherThanItsCount) {
    ASSERT_EQ(S_OK, m_player.Open(Wide(MediaClip(ToneSpec())), 2));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(m_player.m_pParamEq[i]);
    DSFXParamEq defaults{};
    ASSERT_EQ(S_OK, m_player.m_pParamEq[9]->GetAllParameters(&defaults));

    struct Row {
        int count;         // the third argument
        int entries;       // floats the arrays really hold
        bool bNullCentres;
        bool bNullGains;
        int bandsSet;
    } rows[] = {
        {3, 3, false, false, 3},   {0, 1, false, false, 0},  {-1, 1, false, false, 0}, {10, 10, false, false, 10},
        {12, 12, false, false, 10}, {10, 10, true, false, 0}, {10, 10, false, true, 0}, {1, 1, false, false, 1},
    };
    int pass = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE("count " + std::to_string(r.count) + " entries " + std::to_string(r.entries) +
                     (r.bNullCentres ? " null centres" : "") + (r.bNullGains ? " null gains" : ""));
        // Each pass writes values of its own, so a band left alone keeps the last pass's.
        ++pass;
        float reset[10], zero[10] = {};
        for (float& f : reset) f = defaults.fCenter;
        ASSERT_EQ(0, m_player.SetEQParam(reset, zero, 10));
        GuardedArrays arrays(r.entries);
        ASSERT_TRUE(arrays.Ok());
        float* centres = arrays.Array(0);
        float* gains = arrays.Array(1);
        for (int i = 0; i < r.entries; ++i) {
            centres[i] = 200.0f + 100.0f * static_cast<float>(i) + static_cast<float>(pass);
            gains[i] = static_cast<float>(2 * i - 10);
        }
        EXPECT_EQ(0, m_player.SetEQParam(r.bNullCentres ? nullptr : centres, r.bNullGains ? nullptr : gains, r.count));
        for (int i = 0; i < 10; ++i) {
            DSFXParamEq band{};
            ASSERT_EQ(S_OK, m_player.m_pParamEq[i]->GetAllParameters(&band));
            if (i < r.bandsSet) {
                EXPECT_FLOAT_EQ(centres[i], band.fCenter) << "band " << i + 1;
                EXPECT_FLOAT_EQ(gains[i] * 0.5f, band.fGain) << "band " << i + 1;
            } else {
                EXPECT_FLOAT_EQ(defaults.fCenter, band.fCenter) << "band " << i + 1 << " was set";
                EXPECT_FLOAT_EQ(0.0f, band.fGain) << "band " << i + 1 << " was set";
            }
        }
    }

    // The video player has no bands: nothing to set, the same result.
    float centres[10] = {}, gains[10] = {};
    CMPPlayWnd video;
    EXPECT_EQ(0, video.SetEQParam(centres, gains, 10));
    EXPECT_EQ(0, video.SetEQParam(nullptr, gains, 10));
}

}  // namespace
