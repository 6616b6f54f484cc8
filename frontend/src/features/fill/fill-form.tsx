import { Sparkles } from "lucide-react";
import { useEffect, useState } from "react";
import { profileCommands } from "@/bridge/commands";
import type { PdfInfo, Profile } from "@/bridge/types";
import { Button } from "@/components/ui/button";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "@/components/ui/tabs";
import { useLayout } from "@/features/layout/layout-context";
import type { FillRequest } from "./fill-run";
import { FilesTab } from "./files-tab";
import { FreeText, ProfileSelector } from "./input-tab";
import { PdfCard } from "./pdf-card";
import { useSourceFiles } from "./use-source-files";

interface FillFormProps {
  pdf: PdfInfo;
  onRemovePdf: () => void;
  onFill: (request: FillRequest) => void;
}

type Tab = "input" | "files";

/** The inputs of one fill; built anew for every fill, so each starts empty on "Input". */
export function FillForm({ pdf, onRemovePdf, onFill }: FillFormProps) {
  const { suppressPdfDragDrop } = useLayout();
  const [tab, setTab] = useState<Tab>("input");
  const [text, setText] = useState("");
  const [profiles, setProfiles] = useState<Profile[]>([]);
  const [selected, setSelected] = useState<string[]>([]);
  const sources = useSourceFiles();

  useEffect(() => {
    let shown = true;
    profileCommands.getAll().then(
      (list) => {
        if (shown) setProfiles(list);
      },
      () => undefined,
    );
    return () => {
      shown = false;
    };
  }, []);

  // While "Files" is shown, drops add source files instead of replacing the PDF.
  const filesShown = tab === "files";
  useEffect(() => {
    suppressPdfDragDrop(filesShown);
    return () => {
      suppressPdfDragDrop(false);
    };
  }, [filesShown, suppressPdfDragDrop]);

  const hasInput = selected.length > 0 || text.trim() !== "" || sources.files.length > 0;

  function toggleProfile(id: string) {
    setSelected((ids) => (ids.includes(id) ? ids.filter((each) => each !== id) : [...ids, id]));
  }

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-5 p-6">
      <PdfCard pdf={pdf} onRemove={onRemovePdf} />
      <Tabs
        value={tab}
        onValueChange={(value) => {
          setTab(value as Tab);
        }}
        className="min-h-0 flex-1 gap-5"
      >
        <TabsList>
          <TabsTrigger value="input">Input</TabsTrigger>
          <TabsTrigger value="files">Files</TabsTrigger>
        </TabsList>
        <TabsContent value="input" className="flex min-h-0 flex-1 flex-col gap-5">
          <FreeText value={text} onChange={setText} />
          <ProfileSelector profiles={profiles} selected={selected} onToggle={toggleProfile} />
        </TabsContent>
        <TabsContent value="files" className="flex min-h-0 flex-1 flex-col">
          <FilesTab {...sources} />
        </TabsContent>
      </Tabs>
      <div className="flex flex-col gap-2">
        <Button
          size="lg"
          className="w-full"
          disabled={!hasInput}
          onClick={() => {
            onFill({ textInfo: text, profileIds: selected, filePaths: sources.files.map((file) => file.path) });
          }}
        >
          Fill out form with AI
          <Sparkles className="size-4" />
        </Button>
        <p className="text-center text-xs text-muted-foreground">Usually takes 15–40 seconds</p>
      </div>
    </div>
  );
}
