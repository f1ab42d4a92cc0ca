// Owner of the product libraries' precompiled header: the build compiles the header with this
// library's options; the library itself holds nothing.
namespace kavox {
int productPchOwner() { return 0; }
}  // namespace kavox
