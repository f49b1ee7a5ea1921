// The sample pool and media samples: properties, commit, waiting for buffers, sample reuse.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "atlbase.h"
#include "zp/dshow/MediaType.h"
#include "zp/dshow/MemAllocator.h"

namespace zp::dshow {
namespace {

// Exercises the sample pool by its COM interfaces, and the media type helpers by their results.
// Most pool tests start from MakeAllocator, which sets the count, the size and an alignment of 16
// but leaves the pool uncommitted, so each test calls Commit before it can get a buffer. Samples
// return to the pool on their last release, and the tests hold or drop them to make it run empty
// or reuse one. The last test checks the format blocks, sizes and matching of media types.
CComPtr<IMemAllocator> MakeAllocator(LONG buffers, LONG size) {
    CComPtr<IMemAllocator> a;
    EXPECT_EQ(MemAllocator::Create(&a), S_OK);
    ALLOCATOR_PROPERTIES want{buffers, size, 16, 0}, got{};
    EXPECT_EQ(a->SetProperties(&want, &got), S_OK);
    EXPECT_EQ(got.cBuffers, buffers);
    EXPECT_EQ(got.cbBuffer, size);
    return a;
}

TEST(AllocatorTest, PropertiesAreChecked) {
    CComPtr<IMemAllocator> a;
    ASSERT_EQ(MemAllocator::Create(&a), S_OK);
    struct Case {
        ALLOCATOR_PROPERTIES props;
        HRESULT result;
    };
    // An alignment has to be a positive power of two, so 3 and -1 fail, and a negative count or
    // size is refused as an argument. The valid entry stands last because the Commit below needs
    // its properties.
    const Case cases[] = {
        {{2, 1024, 3, 0}, VFW_E_BADALIGN},
        {{2, 1024, -1, 0}, VFW_E_BADALIGN},
        {{-1, 1024, 1, 0}, E_INVALIDARG},
        {{2, -5, 1, 0}, E_INVALIDARG},
        {{2, 1024, 16, 0}, S_OK},
    };
    for (const Case& c : cases) {
        ALLOCATOR_PROPERTIES want = c.props, got{};
        EXPECT_EQ(a->SetProperties(&want, &got), c.result) << c.props.cBuffers << " " << c.props.cbAlign;
    }
    ALLOCATOR_PROPERTIES got{};
    EXPECT_EQ(a->SetProperties(nullptr, &got), E_POINTER);
    ASSERT_EQ(a->Commit(), S_OK);
    ALLOCATOR_PROPERTIES again{4, 64, 1, 0};
    // The buffers exist once the pool is committed, so even valid properties are refused then.
    EXPECT_EQ(a->SetProperties(&again, &got), VFW_E_ALREADY_COMMITTED);
}

TEST(AllocatorTest, BuffersComeOnlyWhileCommitted) {
    CComPtr<IMemAllocator> a;
    ASSERT_EQ(MemAllocator::Create(&a), S_OK);
    // Without a count and size there is nothing to allocate yet.
    EXPECT_EQ(a->Commit(), VFW_E_SIZENOTSET);
    a = MakeAllocator(2, 256);
    CComPtr<IMediaSample> s;
    // Fails at once although no NOWAIT flag is given: a pool that is not committed is not waited
    // for.
    EXPECT_EQ(a->GetBuffer(&s, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(a->Commit(), S_OK);
    CComPtr<IMediaSample> s1, s2, s3;
    ASSERT_EQ(a->GetBuffer(&s1, nullptr, nullptr, 0), S_OK);
    ASSERT_EQ(a->GetBuffer(&s2, nullptr, nullptr, 0), S_OK);
    // Both buffers are held by s1 and s2, so without NOWAIT this call would block the test
    // forever.
    EXPECT_EQ(a->GetBuffer(&s3, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT) << "the pool holds two";
    EXPECT_EQ(s1->GetSize(), 256);
    BYTE* p = nullptr;
    ASSERT_EQ(s1->GetPointer(&p), S_OK);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u) << "aligned as asked";
    // A released sample goes back to the pool and is handed out again.
    s1 = nullptr;
    EXPECT_EQ(a->GetBuffer(&s3, nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
}

TEST(AllocatorTest, DecommitWakesAWaitingGetBuffer) {
    CComPtr<IMemAllocator> a = MakeAllocator(1, 64);
    ASSERT_EQ(a->Commit(), S_OK);
    // Holding the only buffer leaves the thread's GetBuffer nothing to take, so it has to wait.
    CComPtr<IMediaSample> held;
    ASSERT_EQ(a->GetBuffer(&held, nullptr, nullptr, 0), S_OK);
    std::atomic<HRESULT> waited{S_OK};
    std::thread waiter([&] {
        IMediaSample* s = nullptr;
        waited = a->GetBuffer(&s, nullptr, nullptr, 0);
        if (s) s->Release();
    });
    // Gives the thread time to start waiting. Should it be late, it finds the pool decommitted and
    // gets the same error, so a slow machine does not fail the test.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(a->Decommit(), S_OK);
    waiter.join();
    EXPECT_EQ(waited.load(), VFW_E_NOT_COMMITTED);
}

TEST(AllocatorTest, ASampleKeepsItsAllocatorAlive) {
    CComPtr<IMediaSample> s;
    {
        // The test's only allocator reference ends with this block, so from then on the sample
        // alone must keep the pool and its memory.
        CComPtr<IMemAllocator> a = MakeAllocator(1, 32);
        ASSERT_EQ(a->Commit(), S_OK);
        ASSERT_EQ(a->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    }
    BYTE* p = nullptr;
    ASSERT_EQ(s->GetPointer(&p), S_OK);
    std::memset(p, 0xAB, 32);  // the buffer is still there (AddressSanitizer would tell)
    EXPECT_EQ(s->SetActualDataLength(32), S_OK);
}

TEST(AllocatorTest, SampleFieldsAndTheirReset) {
    CComPtr<IMemAllocator> a = MakeAllocator(1, 100);
    ASSERT_EQ(a->Commit(), S_OK);
    CComPtr<IMediaSample> s;
    ASSERT_EQ(a->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME t0 = 0, t1 = 0;
    EXPECT_EQ(s->GetTime(&t0, &t1), VFW_E_SAMPLE_TIME_NOT_SET);
    REFERENCE_TIME a0 = 100, a1 = 200;
    s->SetTime(&a0, &a1);
    EXPECT_EQ(s->GetTime(&t0, &t1), S_OK);
    EXPECT_EQ(t0, 100);
    EXPECT_EQ(t1, 200);
    // A start without a stop is valid. GetTime then returns a success code other than S_OK, so the
    // exact value is compared.
    s->SetTime(&a0, nullptr);
    EXPECT_EQ(s->GetTime(&t0, &t1), VFW_S_NO_STOP_TIME);
    // The buffer holds 100 bytes, so lengths from 0 to 100 are allowed; 101 and -1 are both
    // refused.
    EXPECT_EQ(s->SetActualDataLength(101), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(s->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(s->SetActualDataLength(60), S_OK);
    s->SetSyncPoint(TRUE);
    s->SetDiscontinuity(TRUE);
    MediaType mt = MakePcmType(44100, 2);
    EXPECT_EQ(s->SetMediaType(&mt), S_OK);
    // Detach gives up the pointer without releasing it, so the next line drops the last reference.
    // After that raw serves only as an address to compare.
    IMediaSample* raw = s.Detach();
    raw->Release();  // back to the pool
    ASSERT_EQ(a->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(s.p, raw) << "the one buffer is reused";
    EXPECT_EQ(s->GetTime(&t0, &t1), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(s->GetActualDataLength(), 0);
    EXPECT_EQ(s->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(s->IsDiscontinuity(), S_FALSE);
    AM_MEDIA_TYPE* got = nullptr;
    // S_FALSE with a null pointer means no type change is attached: the one set before the release
    // was cleared along with the times and flags.
    EXPECT_EQ(s->GetMediaType(&got), S_FALSE);
    EXPECT_EQ(got, nullptr);
}

TEST(MediaTypeTest, FormatsOfTheStreamedTypes) {
    struct Case {
        GUID subtype;
        int bits;
        LONG height;  // as stored: RGB is top-down
        DWORD image;
    };
    // For 160 x 120 the images take 28800 bytes at 12 bits per pixel, 38400 at 16 and 76800 at 32.
    const Case cases[] = {
        {MEDIASUBTYPE_YV12, 12, 120, 160 * 120 * 3 / 2},
        {MEDIASUBTYPE_I420, 12, 120, 160 * 120 * 3 / 2},
        {MEDIASUBTYPE_YUY2, 16, 120, 160 * 120 * 2},
        {MEDIASUBTYPE_RGB32, 32, -120, 160 * 120 * 4},
    };
    for (const Case& c : cases) {
        MediaType mt = MakeVideoType(c.subtype, 160, 120, 400000);
        const auto* vih = mt.Format<VIDEOINFOHEADER>();
        ASSERT_NE(vih, nullptr);
        EXPECT_EQ(vih->bmiHeader.biBitCount, c.bits);
        EXPECT_EQ(vih->bmiHeader.biHeight, c.height);
        EXPECT_EQ(vih->bmiHeader.biSizeImage, c.image);
        EXPECT_EQ(vih->AvgTimePerFrame, 400000);
        EXPECT_EQ(mt.lSampleSize, c.image);
        MediaType copy = mt;
        EXPECT_TRUE(copy.Equals(mt));
        EXPECT_NE(copy.pbFormat, mt.pbFormat) << "copies own their format block";
    }
    MediaType pcm = MakePcmType(48000, 2);
    const auto* wfx = pcm.Format<WAVEFORMATEX>();
    ASSERT_NE(wfx, nullptr);
    // Sixteen bits are the default: 2 channels * 2 bytes = 4 per frame, times 48000 = 192000 per
    // second.
    EXPECT_EQ(wfx->nBlockAlign, 4);
    EXPECT_EQ(wfx->nAvgBytesPerSec, 192000u);
    // Only the major type is filled in. The members left zero count as open, so any audio type
    // matches and a video one does not.
    AM_MEDIA_TYPE partial{};
    partial.majortype = MEDIATYPE_Audio;
    EXPECT_TRUE(MediaType::IsPartial(partial));
    EXPECT_TRUE(MediaType::MatchesPartial(pcm, partial));
    partial.majortype = MEDIATYPE_Video;
    EXPECT_FALSE(MediaType::MatchesPartial(pcm, partial));
}

}  // namespace
}  // namespace zp::dshow
