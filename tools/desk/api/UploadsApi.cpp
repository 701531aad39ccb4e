/*
 * Connects the upload and download endpoints to the upload service, which the lambdas hold by
 * reference and which must therefore outlive the router. Terminal routes pass on the terminal and
 * the base URL the client used. Storage routes pass on the request itself and never touch
 * context.terminal.
 */
#include "api/UploadsApi.h"

#include "DeskServices.h"
#include "api/Router.h"
#include "core/ApiError.h"
#include "core/JsonInput.h"
#include "service/UploadService.h"

void UploadsApi::addRoutes(Router &router, DeskServices &desk)
{
    UploadService &uploads = desk.uploads;
    router.add("POST", "/api/v1/uploads", Access::Terminal, [&uploads](RequestContext &context) {
        return HttpResponse::data(uploads.announce(*context.terminal,
                                                   JsonInput::object(context.request.body),
                                                   context.baseUrl),
                                  201);
    });
    router.add("GET", "/api/v1/attachments/{id}/url", Access::Terminal,
               [&uploads](RequestContext &context) {
                   // A missing or empty preview counts as false; "1" and "true" ask for the
                   // preview, and a value such as "yes" is refused with 422.
                   const QString preview = context.request.query.queryItemValue("preview");
                   if (!preview.isEmpty() && preview != "true" && preview != "false" &&
                       preview != "1" && preview != "0")
                       throw ApiError::invalid("preview", "preview: true или false");
                   return HttpResponse::data(
                       uploads.downloadUrl(*context.terminal, context.request.param("id"),
                                           preview == "true" || preview == "1", context.baseUrl));
               });
    router.add("PUT", "/storage/uploads/{id}", Access::Storage,
               [&uploads](RequestContext &context) {
                   // The body has already gone to the sink by now, so the sink is handed over
                   // along with the request.
                   return uploads.finishPut(context.request, context.sink);
               });
    router.add("GET", "/storage/files/{id}/{variant}", Access::Storage,
               [&uploads](RequestContext &context) { return uploads.download(context.request); });
}
