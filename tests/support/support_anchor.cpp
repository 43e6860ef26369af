// Anchors the test-support library so that it always has a translation unit.
namespace plova::testing {
int support_anchor = 0;
}  // namespace plova::testing
